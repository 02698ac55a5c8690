// The kinds of data "fleet push" and "fleet pull" take, prepared as the single commands prepare them.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <sstream>

#include "tools/kalto/file_paths.hpp"
#include "tools/kalto/fleet.hpp"
#include "tools/kalto/push_kinds.hpp"

namespace kalto::cli {
namespace {

// "udp:10.0.0.5:5001" as a part of a file name: "udp_10.0.0.5_5001".
std::string FileNamePart(const std::string& target) {
    std::string out;
    for (char c : target) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_';
    return out;
}

std::string Extension(DataFormat format) {
    switch (format) {
        case DataFormat::Json: return ".json";
        case DataFormat::JsonLines: return ".jsonl";
        case DataFormat::Csv:
        case DataFormat::ExcelCsv: break;
    }
    return ".csv";
}

struct FleetPullArgs {
    std::string folder;
    std::string format = "csv";
    bool close = false;
};

void AddFleetPull(CLI::App& pull, Context& ctx, const std::string& kind, const std::string& help, bool canClose, ShapeFor shape,
                  PullStep step) {
    auto args = std::make_shared<FleetPullArgs>();
    auto* sub = pull.add_subcommand(kind, help);
    sub->add_option("-o,--output", args->folder, "folder for the files (made when missing)")->required();
    sub->add_option("--format", args->format, "csv (default), excel-csv, json or jsonl");
    if (canClose)
        sub->add_flag("--close", args->close, "close each scale once its own file is written");
    sub->callback([&ctx, args, kind, shape, step] {
        ctx.run = [&ctx, args, kind, shape, step] {
            const DataFormat format = ChooseFormat(args->format, "");
            const auto entries = ReadFleetFile(ctx.scalesFile);
            std::error_code ec;
            std::filesystem::create_directories(args->folder, ec);
            if (ec) throw CliError(Exit::LocalError, "cannot make the folder " + args->folder + ": " + ec.message());
            const std::string base = InFolder(args->folder, kind + "-");
            std::vector<std::vector<Ordered>> records(entries.size());
            std::vector<FleetResult> results;
            std::ostringstream unused;
            const Exit code = RunFleet(
                ctx, entries, "pull " + kind,
                [&](ScaleSession& session, std::size_t i) {
                    RecordOutput output(base + FileNamePart(entries[i].target.Describe()) + Extension(format), unused, format,
                                        shape(session.GetSettings()));
                    output.CopyTo(&records[i]);
                    step(session, output, nullptr);
                    output.Finish();
                    std::string summary = std::to_string(output.Count()) + " records, " + output.Path();
                    if (args->close) {
                        CloseAfterWritten(session, output);
                        summary += ", closed";
                    }
                    return summary;
                },
                &results);
            // One file for all: a Scale field first, the scales in the order of the fleet file.
            OutputShape all = shape(ReadSettingsFor(ctx.settingsPath).settings);
            all.columns.insert(all.columns.begin(), OutputColumn{"Scale"});
            RecordOutput combined(base + "all" + Extension(format), unused, format, all);
            std::size_t included = 0;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (results[i].code != Exit::Ok) continue;
                ++included;
                for (Ordered& r : records[i]) {
                    Ordered withScale = Ordered::object();
                    withScale["Scale"] = entries[i].target.Describe();
                    withScale.update(r);
                    combined.Add(withScale);
                }
            }
            combined.Finish();
            ctx.Note("wrote " + std::to_string(combined.Count()) + " records of " + std::to_string(included) + " of " +
                     std::to_string(entries.size()) + " scales to " + combined.Path());
            return code;
        };
    });
}

}  // namespace

void AddFleetPushKinds(CLI::App& push, Context& ctx) {
    AddFleetPushKind(push, ctx, "plu", "items from a file (docs/FILES.md)", true, PreparePluPush);
    AddFleetPushKind(push, ctx, "hotkeys", "key assignments from a file of Key,PLU records", true, PrepareHotkeyPush);
    AddFleetPushKind(push, ctx, "messages", "label messages from a file of Number,MsgText records", true, PrepareMessagePush);
    AddFleetPushKind(push, ctx, "nutrition-table", "the nutrient table", false, PrepareNutritionTablePush);
    auto tableFile = std::make_shared<std::string>();
    AddFleetPushKind(push, ctx, "nutrition", "items' nutrition values", false,
                     [tableFile](const Context& c, const std::string& file, const CheckOptions& o) {
                         return PrepareNutritionPush(c, file, *tableFile, o);
                     })
        ->add_option("--table", *tableFile, "send this nutrient table first; its units set the values' decimals");
}

void AddFleetPullKinds(CLI::App& pull, Context& ctx) {
    AddFleetPull(pull, ctx, "sales", "every scale's sales", true, SaleShape, PullSalesInto);
    AddFleetPull(pull, ctx, "plu", "every scale's items", false, ItemShape, PullItemsInto);
}

}  // namespace kalto::cli
