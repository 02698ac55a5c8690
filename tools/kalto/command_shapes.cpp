#include "tools/kalto/command_shapes.hpp"

#include <CLI/CLI.hpp>

#include "platform/console.hpp"
#include "tools/kalto/output_guard.hpp"

namespace kalto::cli {

CLI::App* AddPushCommand(CLI::App& parent, Context& ctx, const std::string& name, const std::string& help,
                         const std::string& fileHelp, bool canVerify, PreparePush prepare) {
    auto* push = parent.add_subcommand(name, help);
    auto file = std::make_shared<std::string>();
    auto flags = std::make_shared<PushFlags>();
    push->add_option("FILE", *file, fileHelp)->required();
    push->add_flag("--dry-run", flags->dryRun, "print the frames it would send (hex), send nothing");
    if (canVerify) push->add_flag("--verify", flags->verify, "read it back and compare it with the file");
    push->add_flag("--ignore-unknown", ctx.ignoreUnknown, "leave unknown fields out instead of refusing");
    push->add_option("--separator", ctx.separator, "CSV columns: ',', ';' or tab (default: from the header)")->type_name("C");
    push->callback([&ctx, file, flags, prepare] {
        ctx.run = [&ctx, file, flags, prepare] {
            const PreparedPush p = prepare(ctx, *file, CheckOptionsFor(ctx));
            return RunPush(ctx, p, *flags);
        };
    });
    return push;
}

// A pull step has to call this itself, as AddPullCommand does not look for Ctrl-C. A total of 0
// means unknown: "473 sales read" instead of "473 of 6000 sales read". The noun follows the total
// when there is one, hence "1 of 6000 sales".
void StopIfInterrupted(const Noun& unit, int64_t done, int64_t total, const RecordOutput& output) {
    if (!InterruptRequested()) return;
    std::string text = "interrupted: " + std::to_string(done) + (total > 0 ? " of " + std::to_string(total) : "") + " " +
                       unit.For(total > 0 ? total : done) + " read";
    if (!output.Path().empty()) text += "; " + output.Path() + " not written (an earlier file of that name is unchanged)";
    throw CliError(Exit::Interrupted, text);
}

CLI::App* AddPullCommand(CLI::App& parent, Context& ctx, const std::string& name, const std::string& help,
                         const Noun& records, ShapeFor shape, PullStep pull, AfterWritten after) {
    auto* cmd = parent.add_subcommand(name, help);
    struct PullOptions {
        std::string output, format;
        bool excel = false;
        bool force = false;
    };
    auto options = std::make_shared<PullOptions>();
    cmd->add_option("-o,--output", options->output, "write to FILE (.json, .jsonl, .csv), not stdout");
    cmd->add_option("--format", options->format, "json, jsonl (an object a line), csv or excel-csv");
    cmd->add_flag("--excel", options->excel, "CSV for a spreadsheet with decimal commas (--format excel-csv)");
    cmd->add_flag("--force", options->force, "replace an output file that holds records");
    cmd->callback([&ctx, options, records, shape, pull, after] {
        ctx.run = [&ctx, options, records, shape, pull, after] {
            if (options->output == "-") options->output.clear();  // "-o -": standard output
            ctx.outputPath = options->output;
            if (options->excel && !options->format.empty() && options->format != "excel-csv")
                throw CliError(Exit::Usage, "--excel writes excel-csv: leave out --format " + options->format);
            // --format, else the file's extension, else the config file's format, else JSON lines.
            std::string formatName = options->excel ? "excel-csv" : options->format;
            if (formatName.empty() && (options->output.empty() || !FormFromExtension(options->output)))
                formatName = ctx.defaultFormat;
            const DataFormat format = ChooseFormat(formatName, options->output);
            // An earlier pull's records (sales the scale has dropped since) are never lost to a rerun.
            if (!options->output.empty() && !options->force) RefuseToReplaceRecords(options->output);
            ScaleClient session(ctx.MakeSessionOptions(ctx.Target()));
            // The temporary file first: a folder that cannot be written fails before the scale is asked.
            RecordOutput output(options->output, ctx.out, format, shape(session.GetSettings()));
            session.Open();
            auto progress = ctx.MakeProgress();
            pull(session, output, progress.get());
            output.Finish();
            ctx.result["records"] = output.Count();
            ctx.result["file"] = options->output.empty() ? Ordered() : Ordered(options->output);
            ctx.dataOnStdout = options->output.empty();
            if (!options->output.empty()) {
                ctx.Note(output.Written() ? "wrote " + records.Count(output.Count()) + " to " + options->output
                                          : "no " + records.many + " on the scale: " + options->output + " not written");
            }
            if (after) after(session, output);
            session.Close();
            return Exit::Ok;
        };
    });
    return cmd;
}

CLI::App* AddSessionCommand(CLI::App& parent, Context& ctx, const std::string& name, const std::string& help,
                            std::function<void(ScaleClient&)> step, const std::string& done, const std::string& question) {
    auto* cmd = parent.add_subcommand(name, help);
    cmd->callback([&ctx, step, done, question] {
        ctx.run = [&ctx, step, done, question] {
            ScaleClient session(ctx.MakeSessionOptions(ctx.Target()));
            if (!question.empty()) ctx.Confirm(question + " on the scale at " + session.Address() + "?");
            session.Open();
            step(session);
            session.Close();
            ctx.Note(done);
            ctx.result["done"] = done;
            return Exit::Ok;
        };
    });
    return cmd;
}

}  // namespace kalto::cli
