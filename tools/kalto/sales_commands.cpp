// kalto sales pull [--close]: the sales the scale recorded, in the sale records of docs/FILES.md.
#include <CLI/CLI.hpp>

#include "tools/kalto/decimal_text.hpp"
#include "tools/kalto/push_kinds.hpp"

namespace kalto::cli {
namespace {

const Noun Sales{"sale", "sales"};

}  // namespace

OutputShape SaleShape(const Settings& settings) {
    using C = OutputColumn;
    return OutputShape{{{"LFCode"},
                        {"Name"},
                        {"SaleTime"},
                        {"Quantity"},
                        {"Weight", C::SaleWeight},
                        {"WeightUnit"},
                        {"UnitPrice", C::Price},
                        {"TotalPrice", C::Price},
                        {"Rebate"},
                        {"Clerk"},
                        {"UserID"},
                        {"OnlineTime"}},
                       PriceDecimals(settings.position)};
}

void PullSalesInto(ScaleSession& session, RecordOutput& output, Progress* progress) {
    if (progress) progress->Begin("pull sales", 0, Sales);
    int64_t n = 0;
    int32_t total = 0;
    const bool ok = session.PullSales(
        [&](Ordered&& sale) {
            try {
                StopIfInterrupted(Sales, n, total, output);
            } catch (const CliError& e) {
                throw CliError(e.Code(), std::string(e.what()) + "; the scale still holds its sales");
            }
            output.Add(sale);
            if (progress) progress->Update(++n, total);  // the scale said how many: a bar with the time left
        },
        total);
    if (progress) progress->End(ok);
    if (!ok) session.Fail("sales pull after " + Sales.Count(n) + " (nothing written; the scale still holds its sales)");
}

void CloseAfterWritten(ScaleSession& session, const RecordOutput& output) {
    const auto count = session.SaleCount();
    if (!count) session.Fail("sales count before closing (the sales are written; the scale still holds them)");
    if (*count != output.Count())
        throw CliError(Exit::Failed, "the scale holds " + Sales.Count(*count) + " now, " + std::to_string(output.Count()) +
                                         " were written: not closed (pull again to take the new ones too)");
    if (!session.CloseSales()) session.Fail("closing command (the sales are written; the scale still holds them)");
}

void AddSalesCommands(CLI::App& app, Context& ctx) {
    auto* sales = app.add_subcommand("sales", "the scale's sales records: pull");
    sales->require_subcommand(1);
    auto close = std::make_shared<bool>(false);
    auto* pull = AddPullCommand(*sales, ctx, "pull", "read every sale", Sales, SaleShape, PullSalesInto,
                                [close, &ctx](ScaleSession& session, const RecordOutput& output) {
                                    if (!*close) return;
                                    CloseAfterWritten(session, output);
                                    ctx.Note("closed: the scale dropped its " + Sales.Count(output.Count()));
                                });
    pull->add_flag("--close", *close,
                   "then have the scale drop its sales (once written)");
}

}  // namespace kalto::cli
