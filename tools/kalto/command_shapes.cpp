#include "tools/kalto/command_shapes.hpp"

#include <CLI/CLI.hpp>

namespace kalto::cli {

CLI::App* AddPushCommand(CLI::App& parent, Context& ctx, const std::string& name, const std::string& help,
                         const std::string& fileHelp, bool canVerify, PreparePush prepare) {
    auto* push = parent.add_subcommand(name, help);
    auto file = std::make_shared<std::string>();
    auto flags = std::make_shared<PushFlags>();
    push->add_option("FILE", *file, fileHelp)->required();
    push->add_flag("--dry-run", flags->dryRun, "print the frames that would go out (hex, one a line), send nothing");
    if (canVerify) push->add_flag("--verify", flags->verify, "read the data back afterwards and report every difference");
    push->callback([&ctx, file, flags, prepare] {
        ctx.run = [&ctx, file, flags, prepare] {
            const PreparedPush p = prepare(ctx, *file, flags->verify && !flags->dryRun);
            return RunPush(ctx, p.what, *flags, p.push, p.verify);
        };
    });
    return push;
}

CLI::App* AddPullCommand(CLI::App& parent, Context& ctx, const std::string& name, const std::string& help, PullStep pull) {
    auto* cmd = parent.add_subcommand(name, help);
    auto options = std::make_shared<std::pair<std::string, std::string>>();  // output, format
    cmd->add_option("-o,--output", options->first, "write to this file instead of stdout (.csv: CSV)");
    cmd->add_option("--format", options->second, "jsonl (one JSON object a line) or csv");
    cmd->callback([&ctx, options, pull] {
        ctx.run = [&ctx, options, pull] {
            ctx.outputPath = options->first;
            RecordOutput output(options->first, ctx.out, ChooseFormat(options->second, options->first));
            ScaleSession session(ctx.MakeSessionOptions(ctx.Target()));
            session.Open();
            auto progress = ctx.MakeProgress();
            pull(session, output, progress.get());
            session.Close();
            output.Finish();
            if (!options->first.empty()) ctx.Note("wrote " + std::to_string(output.Count()) + " records to " + options->first);
            return Exit::Ok;
        };
    });
    return cmd;
}

CLI::App* AddSessionCommand(CLI::App& parent, Context& ctx, const std::string& name, const std::string& help,
                            std::function<void(ScaleSession&)> step, const std::string& done) {
    auto* cmd = parent.add_subcommand(name, help);
    cmd->callback([&ctx, step, done] {
        ctx.run = [&ctx, step, done] {
            ScaleSession session(ctx.MakeSessionOptions(ctx.Target()));
            session.Open();
            step(session);
            session.Close();
            ctx.Note(done);
            return Exit::Ok;
        };
    });
    return cmd;
}

}  // namespace kalto::cli
