#include "tools/kalto/fleet.hpp"

#include <CLI/CLI.hpp>
#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/system.hpp"

namespace kalto::cli {
namespace {

std::string Pad(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string Seconds(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    return text;
}

}  // namespace

Exit RunFleet(Context& ctx, const std::vector<FleetEntry>& entries, const std::string& what, const ScaleJob& job) {
    std::vector<FleetResult> results(entries.size());
    auto progress = ctx.MakeProgress();
    progress->Begin(what, static_cast<int64_t>(entries.size()), "scales");
    std::atomic<int64_t> finished{0};
    std::vector<std::thread> workers;
    workers.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        workers.emplace_back([&, i] {
            FleetResult& r = results[i];
            r.target = entries[i].target.Describe();
            const int64_t start = MonotonicMs();
            try {
                ScaleSession session(ctx.MakeSessionOptions(entries[i].target));
                session.Open();
                r.detail = job(session);
                if (!session.Close()) r.detail += " (logout not acknowledged)";
            } catch (const CliError& e) {
                r.code = e.Code();
                r.detail = e.what();
            } catch (const std::exception& e) {
                r.code = Exit::Failed;
                r.detail = e.what();
            }
            r.elapsedMs = MonotonicMs() - start;
            progress->Update(++finished);
        });
    }
    for (std::thread& t : workers) t.join();
    progress->End(true);

    std::size_t width = 6;
    for (const FleetResult& r : results) width = std::max(width, r.target.size());
    ctx.out << Pad("scale", width) << "  result  time     detail\n";
    std::size_t okCount = 0;
    for (const FleetResult& r : results) {
        const bool ok = r.code == Exit::Ok;
        okCount += ok ? 1 : 0;
        ctx.out << Pad(r.target, width) << "  " << (ok ? "ok    " : "FAILED") << "  " << Pad(Seconds(r.elapsedMs), 7)
                << "  " << r.detail << "\n";
    }
    ctx.out << okCount << " of " << results.size() << " scales succeeded\n";
    if (okCount != results.size()) {
        ctx.err << "kalto: " << (results.size() - okCount) << " of " << results.size() << " scales failed\n";
        return Exit::Partial;
    }
    return Exit::Ok;
}

CLI::App* AddFleetPushKind(CLI::App& fleetPush, Context& ctx, const std::string& kind, const std::string& description,
                           bool canVerify, PreparePush prepare) {
    auto* sub = fleetPush.add_subcommand(kind, description);
    auto file = std::make_shared<std::string>();
    auto verify = std::make_shared<bool>(false);
    sub->add_option("FILE", *file, "input file")->required();
    if (canVerify) sub->add_flag("--verify", *verify, "read the data back from every scale and compare");
    sub->callback([&ctx, file, verify, kind, prepare] {
        ctx.run = [&ctx, file, verify, kind, prepare] {
            const auto entries = ReadFleetFile(ctx.scalesFile);
            const PreparedPush p = prepare(ctx, *file, *verify);  // checks the whole file first
            const VerifyStep check = *verify ? p.verify : VerifyStep{};
            return RunFleet(ctx, entries, p.what, [p, check](ScaleSession& s) { return PushOnSession(s, p.what, p.push, check); });
        };
    });
    return sub;
}

void AddFleetCommands(CLI::App& app, Context& ctx) {
    auto* fleet = app.add_subcommand("fleet", "the same job on many scales at once (one target a line in --scales FILE)");
    fleet->require_subcommand(1);
    auto* ping = fleet->add_subcommand("ping", "log in to and out of every scale");
    ping->add_option("--scales", ctx.scalesFile, "file of targets: udp:HOST[:PORT] or serial:PORT[:BAUD], # comments")
        ->required();
    ping->callback([&ctx] {
        ctx.run = [&ctx] {
            return RunFleet(ctx, ReadFleetFile(ctx.scalesFile), "ping", [](ScaleSession&) { return std::string("answers"); });
        };
    });
    auto* push = fleet->add_subcommand("push", "push one file to every scale");
    push->add_option("--scales", ctx.scalesFile, "file of targets: udp:HOST[:PORT] or serial:PORT[:BAUD], # comments")
        ->required();
    push->require_subcommand(1);
    AddFleetPushKinds(*push, ctx);
}

}  // namespace kalto::cli
