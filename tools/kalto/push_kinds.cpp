// The kinds of data "fleet push" and "fleet pull" take, prepared as the single commands prepare them.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <sstream>

#include "tools/kalto/file_paths.hpp"
#include "tools/kalto/fleet.hpp"
#include "tools/kalto/output_guard.hpp"
#include "tools/kalto/push_kinds.hpp"
#include "tools/kalto/sales_pull.hpp"

namespace kalto::cli {
namespace {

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
    bool force = false;
    std::string journal;
};

// Where a fleet pull writes `path`: there, or (when a file of that name holds records and no
// --force was given) beside it under the next free numbered name, so that a rerun never
// replaces an earlier pull's file.
std::string FleetFileName(const std::string& path, bool force) { return force ? path : FreeNameBeside(path); }

void AddFleetPull(CLI::App& pull, Context& ctx, const std::string& kind, const std::string& help, bool canClose,
                  ShapeFor shape, PullStep step) {
    auto args = std::make_shared<FleetPullArgs>();
    auto* sub = pull.add_subcommand(kind, help);
    sub->add_option("-o,--output", args->folder, "folder for the files (made when missing)")->required();
    sub->add_option("--format", args->format, "csv (default), excel-csv, json or jsonl");
    sub->add_flag("--force", args->force, "replace files that hold records (else new files get the next free name)");
    if (canClose) {
        sub->add_flag("--close", args->close, "close each scale once its own file is written and journaled");
        sub->add_option("--journal", args->journal,
                        "the sales journal (default: $KALTO_SALES_JOURNAL or the user's data folder)");
    }
    sub->callback([&ctx, args, kind, shape, step, canClose] {
        ctx.run = [&ctx, args, kind, shape, step, canClose] {
            const DataFormat format = ChooseFormat(args->format, "");
            const auto entries = ReadFleetFile(ctx.scalesFile);
            std::error_code ec;
            std::filesystem::create_directories(args->folder, ec);
            if (ec) throw CliError(Exit::LocalError, "cannot make the folder " + args->folder + ": " + ec.message());
            const std::string base = InFolder(args->folder, kind + "-");
            std::vector<std::vector<Ordered>> records(entries.size());
            std::vector<FleetResult> results;
            std::ostringstream unused;
            std::shared_ptr<SalesJournal> journal;
            if (canClose && SalesJournal::Available())
                journal = std::make_shared<SalesJournal>(SalesJournal::PathFor(args->journal));
            const Exit code = RunFleet(
                ctx, entries, "pull " + kind,
                [&](ScaleClient& session, std::size_t i) {
                    RecordOutput output(FleetFileName(base + FileNamePart(entries[i].target.Describe()) + Extension(format),
                                                      args->force),
                                        unused, format, shape(session.GetSettings()));
                    output.CopyTo(&records[i]);
                    SalesPull sales(journal, args->close);
                    if (canClose) {
                        sales.Into(session, output, nullptr);
                    } else {
                        step(session, output, nullptr);
                    }
                    output.Finish();
                    // The folder is the one given: the file's own name says which it is.
                    std::string summary = std::to_string(output.Count()) + " records, " +
                                          (output.Written() ? output.Path().substr(FolderOf(output.Path()).size())
                                                            : "no file");
                    if (sales.Repeated() > 0)
                        summary += " (" + std::to_string(sales.Repeated()) + " received before left out)";
                    if (args->close && sales.CloseIfAsked(session).rfind("closed", 0) == 0) summary += ", closed";
                    return summary;
                },
                &results);
            // One file for all: a Scale field first, the scales in the order of the fleet file.
            OutputShape all = shape(ReadSettingsFor(ctx.settingsPath).settings);
            all.columns.insert(all.columns.begin(), OutputColumn{"Scale"});
            RecordOutput combined(FleetFileName(base + "all" + Extension(format), args->force), unused, format, all);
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
            if (combined.Written()) {
                ctx.Note("wrote " + std::to_string(combined.Count()) + " records of " + std::to_string(included) + " of " +
                         std::to_string(entries.size()) + " scales to " + combined.Path());
            } else {
                ctx.Note("no records from " + std::to_string(included) + " of " + std::to_string(entries.size()) +
                         " scales: no file for all written");
            }
            return code;
        };
    });
}

}  // namespace

void AddFleetPushKinds(CLI::App& push, Context& ctx) {
    AddFleetPushKind(push, ctx, "plu", "items from a file (docs/FILES.md)", true, PreparePluPush);
    AddFleetPushKind(push, ctx, "hotkeys", "key assignments from a file of Key,PLU records", true, PrepareHotkeyPush)
        ->add_flag("--merge", ctx.mergeHotkeys, "keys of a page the file does not name keep their items (else emptied)");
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
    // Of the two kinds only sales offers --close.
    AddFleetPull(pull, ctx, "sales", "every scale's sales", true, SaleShape, PullSalesInto);
    AddFleetPull(pull, ctx, "plu", "every scale's items", false, ItemShape, PullItemsInto);
}

}  // namespace kalto::cli
