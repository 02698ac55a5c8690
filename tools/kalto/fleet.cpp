#include "tools/kalto/fleet.hpp"

#include <CLI/CLI.hpp>
#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

#include "platform/system.hpp"
#include "tools/kalto/text_utils.hpp"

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

const Noun Scales{"scale", "scales"};

// "push.pcapng" as "push-3.pcapng" for the third scale (a name without an extension ends "-3").
std::string NumberedPath(const std::string& path, std::size_t n) {
    const auto slash = path.find_last_of("/\\");
    const auto dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    const std::string number = "-" + std::to_string(n);
    return hasExtension ? path.substr(0, dot) + number + path.substr(dot) : path + number;
}

// An error of one scale without its address: the table's first column names it.
std::string WithoutAddress(std::string detail, const std::string& address) {
    for (const std::string& words : {"from the scale at " + address + " ", " at " + address, address}) {
        for (auto at = detail.find(words); at != std::string::npos; at = detail.find(words)) detail.erase(at, words.size());
    }
    return detail;
}

}  // namespace

Exit RunFleet(Context& ctx, const std::vector<FleetEntry>& entries, const std::string& what, const ScaleJob& job,
              std::vector<FleetResult>* given) {
    std::vector<FleetResult> local;
    std::vector<FleetResult>& results = given ? *given : local;
    results.assign(entries.size(), FleetResult{});
    auto progress = ctx.MakeProgress();
    progress->Begin(what, static_cast<int64_t>(entries.size()), Scales);
    std::atomic<int64_t> finished{0};
    std::vector<std::thread> workers;
    workers.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        workers.emplace_back([&, i] {
            FleetResult& r = results[i];
            r.target = entries[i].target.Describe();
            const int64_t start = MonotonicMs();
            try {
                SessionOptions options = ctx.MakeSessionOptions(entries[i].target);
                // One capture file a scale: one file has one writer at a time.
                if (!options.capturePath.empty()) options.capturePath = NumberedPath(options.capturePath, i + 1);
                ScaleClient session(options);
                session.Open();
                r.detail = job(session, i);
                if (!session.Close()) r.detail += " (logout not acknowledged)";
            } catch (const std::exception& e) {
                const Report report = ReportOf(e);
                r.code = report.code;
                r.detail = report.line;
                if (const auto nl = r.detail.find('\n'); nl != std::string::npos) r.detail.replace(nl, 1, "; ");
                const TargetSpec& t = entries[i].target;
                r.detail = WithoutAddress(r.detail, t.kind == TargetSpec::Serial ? "serial:" + t.portName : r.target);
            }
            r.elapsedMs = MonotonicMs() - start;
            progress->Update(++finished);
        });
    }
    for (std::thread& t : workers) t.join();
    progress->End(true);

    std::size_t okCount = 0;
    Ordered scales = Ordered::array();
    for (const FleetResult& r : results) {
        okCount += r.code == Exit::Ok ? 1 : 0;
        scales.push_back(Ordered{{"scale", r.target},
                                 {"ok", r.code == Exit::Ok},
                                 {"exit", static_cast<int>(r.code)},
                                 {"seconds", static_cast<double>(r.elapsedMs) / 1000.0},
                                 {"detail", r.detail}});
    }
    ctx.result["scales"] = scales;
    ctx.result["succeeded"] = okCount;
    ctx.result["failed"] = results.size() - okCount;
    ctx.result.erase("target");
    if (ctx.json) return okCount == results.size() ? Exit::Ok : Exit::Partial;
    std::size_t width = 6;
    for (const FleetResult& r : results) width = std::max(width, r.target.size());
    ctx.out << Pad("scale", width) << "  result  time     detail\n";
    // On a terminal the details wrap in their column, between words.
    const std::size_t detailColumn = width + 2 + 6 + 2 + 7 + 2;
    const bool wrap = ctx.outColumns > detailColumn + 20;
    for (const FleetResult& r : results) {
        const bool ok = r.code == Exit::Ok;
        ctx.out << Pad(r.target, width) << "  " << (ok ? "ok    " : "FAILED") << "  " << Pad(Seconds(r.elapsedMs), 7) << "  ";
        const auto parts = wrap ? WrapWords(r.detail, ctx.outColumns - detailColumn) : std::vector<std::string>{r.detail};
        for (std::size_t p = 0; p < parts.size(); ++p)
            ctx.out << (p ? std::string(detailColumn, ' ') : "") << parts[p] << "\n";
    }
    ctx.out << okCount << " of " << Scales.Count(static_cast<int64_t>(results.size())) << " succeeded\n";
    if (okCount != results.size()) {
        ctx.err << "kalto: " << (results.size() - okCount) << " of " << Scales.Count(static_cast<int64_t>(results.size()))
                << " failed\n";
        return Exit::Partial;
    }
    return Exit::Ok;
}

CLI::App* AddFleetPushKind(CLI::App& fleetPush, Context& ctx, const std::string& kind, const std::string& description,
                           bool canVerify, PreparePush prepare) {
    auto* sub = fleetPush.add_subcommand(kind, description);
    auto file = std::make_shared<std::string>();
    auto flags = std::make_shared<PushFlags>();
    sub->add_option("FILE", *file, "input file (.json, .jsonl or .csv)")->required();
    if (canVerify) sub->add_flag("--verify", flags->verify, "read it back from each scale and compare");
    sub->add_flag("--dry-run", flags->dryRun, "check the file, list the scales, contact none");
    sub->add_flag("--ignore-unknown", ctx.ignoreUnknown, "leave unknown fields out instead of refusing");
    sub->add_option("--separator", ctx.separator, "CSV columns: ',', ';' or tab (default: from the header)")->type_name("C");
    sub->callback([&ctx, file, flags, prepare] {
        ctx.run = [&ctx, file, flags, prepare] {
            const auto entries = ReadFleetFile(ctx.scalesFile);
            // Each settings file can ask for other decimals or layouts, each code page holds other
            // characters: check the file for each pair the scales use.
            std::map<std::string, PreparedPush> prepared;
            const auto keyOf = [&ctx](const FleetEntry& e) {
                const SessionOptions o = ctx.MakeSessionOptions(e.target);
                return o.settingsPath + "\n" + o.codePage;
            };
            for (const FleetEntry& e : entries) {
                const std::string key = keyOf(e);
                if (prepared.count(key)) continue;
                const SessionOptions session = ctx.MakeSessionOptions(e.target);
                CheckOptions options = CheckOptionsFor(ctx);
                options.settings = ReadSettingsFor(session.settingsPath).settings;
                options.codePage = ScaleCodePageNamed(session.codePage).value_or(ScaleCodePage::Cp1252);
                prepared.emplace(key, prepare(ctx, *file, options));
            }
            const PreparedPush& any = prepared.begin()->second;
            if (flags->dryRun) {
                ctx.out << "dry run: push " << any.what << " to " << Scales.Count(static_cast<int64_t>(entries.size()))
                        << ":\n";
                for (const FleetEntry& e : entries)
                    ctx.out << "  " << e.target.Describe()
                            << (e.target.settingsPath.empty() ? "" : "  settings=" + e.target.settingsPath) << "\n";
                ctx.Note("dry run: the file is good, no scale was contacted");
                return Exit::Ok;
            }
            return RunFleet(ctx, entries, "push " + any.what, [&](ScaleClient& s, std::size_t i) {
                return PushOnSession(s, prepared.at(keyOf(entries[i])), flags->verify);
            });
        };
    });
    return sub;
}

void AddFleetCommands(CLI::App& app, Context& ctx) {
    auto* fleet = app.add_subcommand("fleet", "the same job on many scales at once (--scales FILE)");
    fleet->require_subcommand(1);
    const char* scalesHelp = "a target a line: udp:HOST[:PORT] [settings=FILE]";
    auto* ping = fleet->add_subcommand("ping", "log in to and out of every scale");
    ping->add_option("--scales", ctx.scalesFile, scalesHelp)->required();
    ping->callback([&ctx] {
        ctx.run = [&ctx] {
            return RunFleet(ctx, ReadFleetFile(ctx.scalesFile), "ping",
                            [](ScaleClient&, std::size_t) { return std::string("answers"); });
        };
    });
    auto* push = fleet->add_subcommand("push", "push one file to every scale");
    push->add_option("--scales", ctx.scalesFile, scalesHelp)->required();
    push->require_subcommand(1);
    AddFleetPushKinds(*push, ctx);
    auto* pull = fleet->add_subcommand("pull", "pull from every scale: a file each and one for all");
    pull->add_option("--scales", ctx.scalesFile, scalesHelp)->required();
    pull->require_subcommand(1);
    AddFleetPullKinds(*pull, ctx);
}

}  // namespace kalto::cli
