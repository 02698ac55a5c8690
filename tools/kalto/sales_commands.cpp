// kalto sales pull [--close]: the sales the scale recorded, as JSON lines or CSV.
#include <CLI/CLI.hpp>

#include "records/sale_upload.hpp"
#include "tools/kalto/command_shapes.hpp"

namespace kalto::cli {

void AddSalesCommands(CLI::App& app, Context& ctx) {
    auto* sales = app.add_subcommand("sales", "the scale's sales records: pull");
    sales->require_subcommand(1);
    auto close = std::make_shared<bool>(false);
    auto* pull = AddPullCommand(*sales, ctx, "pull", "read every sale (JSON lines or CSV)",
                                [close](ScaleSession& session, RecordOutput& output, Progress* progress) {
                                    if (progress) progress->Begin("pull sales", 0, "records");
                                    int64_t n = 0;
                                    const int32_t r = UploadSaleJson(
                                        session.Link(), session.GetSettings(), *close,
                                        [&](std::string_view json, int32_t number, int32_t total) {
                                            output.AddAnsiJson(json);
                                            n = number;
                                            // The closing command drops the sales: they must be safe in the
                                            // output first. A failed write ends the pull before it goes out.
                                            if (*close && number == total) output.Flush();
                                            if (progress) progress->Update(number, total);
                                        });
                                    if (progress) progress->End(r >= 0);
                                    if (r < 0) session.Fail("sales pull after " + std::to_string(n) + " records");
                                });
    pull->add_flag("--close", *close,
                   "after every record has arrived, send the closing command: the scale then drops its sales");
}

}  // namespace kalto::cli
