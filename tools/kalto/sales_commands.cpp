// kalto sales pull [--close] [--journal FILE]: the sales the scale recorded, in the sale records
// of docs/FILES.md, each one into the local journal too; kalto sales journal: read it back.
#include <CLI/CLI.hpp>

#include "tools/kalto/decimal_text.hpp"
#include "tools/kalto/output_guard.hpp"
#include "tools/kalto/push_kinds.hpp"
#include "tools/kalto/sales_pull.hpp"

namespace kalto::cli {
namespace {

const Noun Sales{"sale", "sales"};

// The journal a command writes or reads; none in a build without one.
std::shared_ptr<SalesJournal> OpenJournal(const std::string& given) {
    // Null is a normal answer that the caller has to test for; otherwise opening makes the file
    // and its folder when they are missing.
    if (!SalesJournal::Available()) return nullptr;
    return std::make_shared<SalesJournal>(SalesJournal::PathFor(given));
}

void AddJournalCommand(CLI::App& sales, Context& ctx) {
    auto* command = sales.add_subcommand("journal", "every sale kalto received from a scale, each once");
    struct Options {
        std::string since, output, format, journal;
        bool force = false;
    };
    // The parser fills these fields after this function has returned, so both callbacks hold the
    // shared pointer by value; ctx is held by reference and has to outlive them.
    auto o = std::make_shared<Options>();
    command->add_option("--since", o->since, "received then or later: YYYY-MM-DD or \"YYYY-MM-DD hh:mm\"");
    command->add_option("-o,--output", o->output, "write to FILE (.json, .jsonl, .csv), not stdout");
    command->add_option("--format", o->format, "json, jsonl (an object a line) or csv");
    command->add_option("--journal", o->journal, "the journal file (default: $KALTO_SALES_JOURNAL or the user's data folder)");
    command->add_flag("--force", o->force, "replace an output file that holds records");
    command->callback([&ctx, o] {
        ctx.run = [&ctx, o] {
            if (!SalesJournal::Available()) throw CliError(Exit::LocalError, "this build of kalto keeps no sales journal");
            const std::string path = SalesJournal::PathFor(o->journal);
            // Opening would make a missing journal, so a mistyped path would leave a new empty
            // file and look like a journal without sales.
            if (!std::filesystem::exists(path)) throw CliError(Exit::LocalError, "no sales journal at " + path);
            if (!o->output.empty() && !o->force) RefuseToReplaceRecords(o->output);
            SalesJournal journal(path);
            const auto entries = journal.Read(o->since);
            OutputShape shape = SaleShape(ReadSettingsFor(ctx.settingsPath).settings);
            shape.columns.insert(shape.columns.begin(), {OutputColumn{"Received"}, OutputColumn{"Scale"}});
            RecordOutput output(o->output, ctx.out, ChooseFormat(o->format, o->output), shape);
            for (const SalesJournal::Entry& e : entries) {
                Ordered row = Ordered::object();
                row["Received"] = e.received;
                row["Scale"] = e.scale;
                // The journal stores a sale as JSON text, parsed back here; a field in it named
                // Received or Scale would replace the value set above.
                row.update(Ordered::parse(e.record));
                output.Add(row);
            }
            output.Finish();
            if (!o->output.empty()) {
                // When nothing matched, an earlier file of that name is still there, so the note
                // has to say that it is not the result of this run.
                ctx.Note(output.Written() ? "wrote " + Sales.Count(output.Count()) + " to " + o->output
                                          : "no sales in the journal" + (o->since.empty() ? "" : " since " + o->since) +
                                                ": " + o->output + " not written");
            }
            return Exit::Ok;
        };
    });
}

}  // namespace

// The order here is the order of the output fields, shared by the pull and the journal command.
// Price cells take their number of decimals from settings.position; cells without a kind are
// Plain.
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

void PullSalesInto(ScaleClient& session, RecordOutput& output, Progress* progress) {
    // Without a journal and without closing no sale is recognised as received before: all of them
    // go to the output, and the scale is not asked to drop them.
    SalesPull(nullptr, false).Into(session, output, progress);
}

void AddSalesCommands(CLI::App& app, Context& ctx) {
    auto* sales = app.add_subcommand("sales", "the scale's sales records: pull, and the journal of those received");
    sales->require_subcommand(1);
    struct PullOptions {
        bool close = false;
        std::string journal;
        std::shared_ptr<SalesPull> run;  // the one under way
    };
    auto o = std::make_shared<PullOptions>();
    auto* pull = AddPullCommand(
        *sales, ctx, "pull", "read every sale", Sales, SaleShape,
        [o, &ctx](ScaleClient& session, RecordOutput& output, Progress* progress) {
            const auto journal = OpenJournal(o->journal);
            if (!journal && o->close) ctx.Note("this build keeps no sales journal: the file is the only copy");
            // The second callback asks this same object how the closing went, so it has to stay in
            // the shared options after the pull.
            o->run = std::make_shared<SalesPull>(journal, o->close);
            o->run->Into(session, output, progress);
            // Say an earlier pull with --close received 40 sales and its closing was skipped: if
            // the scale now sends those 40 and 3 more, Repeated() is 40 and the output gets 3.
            // Without --close it stays 0 and all 43 are written.
            if (o->run->Repeated() > 0)
                ctx.Note(Sales.Count(o->run->Repeated()) +
                         " received by an earlier pull whose closing was skipped: "
                         "not written again (kalto sales journal has them)");
        },
        [o, &ctx](ScaleClient& session, const RecordOutput&) {
            // Throws when a closing was asked for and did not go out, so the note is only for a
            // closing that was sent or a scale without sales.
            const std::string done = o->run->CloseIfAsked(session);
            if (!done.empty()) ctx.Note(done);
        });
    pull->add_flag("--close", o->close, "then have the scale drop its sales (once written and journaled)");
    pull->add_option("--journal", o->journal, "the sales journal (default: $KALTO_SALES_JOURNAL or the user's data folder)");
    AddJournalCommand(*sales, ctx);
}

}  // namespace kalto::cli
