#include "tools/kalto/push_support.hpp"

#include <map>

#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "platform/console.hpp"
#include "tools/kalto/text_utils.hpp"

namespace kalto::cli {

CheckOptions CheckOptionsFor(const Context& ctx) {
    CheckOptions o;
    o.settings = ReadSettingsFor(ctx.settingsPath).settings;
    o.ignoreUnknown = ctx.ignoreUnknown;
    o.mergeHotkeys = ctx.mergeHotkeys;
    o.codePage = ScaleCodePageNamed(ctx.codePage).value_or(ScaleCodePage::Cp1252);
    if (!ctx.separator.empty()) {
        o.separator = SeparatorNamed(ctx.separator);
        if (o.separator == 0)
            throw CliError(Exit::Usage, "--separator must be ',', ';' or tab, not \"" + ctx.separator + "\"");
    }
    return o;
}

void SendInBlocks(ScaleClient& session, Progress* progress, const BlockedSend& plan) {
    const std::size_t blocks = (plan.total + plan.blockSize - 1) / plan.blockSize;
    if (progress) progress->Begin(plan.label, static_cast<int64_t>(plan.total), plan.unit);
    std::size_t done = 0;
    const auto state = [&] {
        return plan.unit.Count(static_cast<int64_t>(done)) + " of " + std::to_string(plan.total) + " written" +
               (done > 0 && done < plan.total ? "; " + plan.leftIfStopped : "");
    };
    for (std::size_t b = 0; b < blocks; ++b) {
        if (InterruptRequested()) {
            if (progress) progress->End(false);
            throw CliError(Exit::Interrupted, "interrupted: " + state());
        }
        const std::size_t first = b * plan.blockSize;
        const std::size_t n = std::min(plan.blockSize, plan.total - first);
        if (const ScaleResult<> sent = plan.send(first, n); !sent) {
            if (progress) progress->End(false);
            const CliError e = session.StepError(plan.where(first, n), sent.Failure());
            if (e.Code() == Exit::Refused && plan.whyRefused) {
                if (const auto why = plan.whyRefused(sent.Failure())) throw CliError(Exit::Refused, *why + "\n" + state());
            }
            throw CliError(e.Code(), std::string(e.what()) + "\n" + state());
        }
        done += n;
        if (progress) progress->Update(static_cast<int64_t>(done));
    }
    if (progress) progress->End(true);
}

namespace {

std::vector<std::vector<uint8_t>> OperationFrames(sim::ScaleSim& scale) {
    std::vector<std::vector<uint8_t>> frames;
    for (const sim::ReceivedFrame& f : scale.Received()) {
        if (f.Command() == protocol::CmdMemory && (f.Argument() == protocol::ArgLogin || f.Argument() == protocol::ArgLogout))
            continue;
        frames.push_back(f.bytes);
    }
    return frames;
}

Exit DryRun(Context& ctx, const PreparedPush& prepared) {
    ctx.dataOnStdout = true;  // the frames
    EmbeddedScale standIn;
    ScaleClient session(ctx.MakeSessionOptions(TargetSpec{}), &standIn);
    try {
        session.Open();
        prepared.push(session, nullptr);
        session.Close();
    } catch (const CliError& e) {
        // The stand-in is part of the tool: its failure is never a scale's.
        throw CliError(Exit::Failed,
                       std::string("dry run: kalto's own stand-in scale failed (no scale was contacted): ") + e.what());
    }
    const auto frames = OperationFrames(standIn.scale);
    for (const auto& frame : frames) ctx.out << HexLine(frame) << "\n";
    ctx.Note("dry run: push " + prepared.what + ", " + Noun{"frame", "frames"}.Count(static_cast<int64_t>(frames.size())) +
             ", nothing sent to a scale");
    ctx.result["dryRun"] = true;
    ctx.result["pushed"] = prepared.what;
    ctx.result["frames"] = frames.size();
    return Exit::Ok;
}

}  // namespace

Exit RunPush(Context& ctx, const PreparedPush& prepared, const PushFlags& flags) {
    if (flags.dryRun) return DryRun(ctx, prepared);
    auto progress = ctx.MakeProgress();
    ScaleClient session(ctx.MakeSessionOptions(ctx.Target()));
    session.Open();
    prepared.push(session, progress.get());
    ctx.result["pushed"] = prepared.what;
    if (flags.verify && prepared.verify) {
        const auto differences = prepared.verify(session, progress.get());
        session.Close();
        ctx.result["verified"] = differences.empty();
        ctx.result["differences"] = differences;
        if (!ctx.json)
            for (const std::string& d : differences) ctx.out << d << "\n";
        if (!differences.empty()) {
            ctx.err << "kalto: verify: " << Noun{"difference", "differences"}.Count(static_cast<int64_t>(differences.size()))
                    << " between the file and the scale at " << session.Address() << "\n";
            return Exit::Mismatch;
        }
        ctx.Note("push " + prepared.what + ": verified, the scale holds what the file says");
        return Exit::Ok;
    }
    const bool loggedOut = session.Close();
    ctx.Note("push " + prepared.what + ": done" + (loggedOut ? "" : " (logout not acknowledged)"));
    return Exit::Ok;
}

std::string PushOnSession(ScaleClient& session, const PreparedPush& prepared, bool verify, Progress* progress) {
    prepared.push(session, progress);
    if (!verify || !prepared.verify) return prepared.what;
    const auto differences = prepared.verify(session, progress);
    if (!differences.empty())
        throw CliError(Exit::Mismatch, prepared.what + ", verify: " +
                                           Noun{"difference", "differences"}.Count(static_cast<int64_t>(differences.size())) +
                                           ", first: " + differences.front());
    return prepared.what + ", verified";
}

std::vector<std::string> CompareRecords(const std::string& what, const std::string& key, const std::vector<Ordered>& expected,
                                        const std::vector<Ordered>& actual, const Ordered& defaults, const ShowValue& show) {
    const auto shown = [&show](const std::string& field, const Ordered& record, const Ordered& value) {
        return show && value.is_number() ? show(field, record, value) : value.dump();
    };
    std::map<std::string, const Ordered*> byKey;
    for (const Ordered& a : actual) {
        if (a.contains(key)) byKey.emplace(a[key].dump(), &a);  // the first one counts, as the scale reads it
    }
    std::vector<std::string> differences;
    for (const Ordered& e : expected) {
        const std::string id = e.contains(key) ? e[key].dump() : "?";
        const auto found = byKey.find(id);
        if (found == byKey.end()) {
            differences.push_back(what + " " + id + ": missing on the scale");
            continue;
        }
        const Ordered& there = *found->second;
        for (const auto& [field, fallback] : defaults.items()) {
            const Ordered want = e.contains(field) ? e[field] : fallback;
            const Ordered got = there.contains(field) ? there[field] : Ordered();
            const bool same = (want.is_number() && got.is_number()) ? want.get<double>() == got.get<double>() : want == got;
            if (!same)
                differences.push_back(what + " " + id + ": " + field + " is " +
                                      (got.is_null() ? "absent" : shown(field, e, got)) + " on the scale, " +
                                      shown(field, e, want) + " in the file");
        }
    }
    return differences;
}

}  // namespace kalto::cli
