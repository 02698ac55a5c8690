#include "tools/kalto/push_support.hpp"

#include <algorithm>
#include <map>

#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "tools/kalto/text_utils.hpp"

namespace kalto::cli {

std::vector<std::vector<uint8_t>> OperationFrames(sim::ScaleSim& scale) {
    std::vector<std::vector<uint8_t>> frames;
    for (const sim::ReceivedFrame& f : scale.Received()) {
        if (f.Command() == protocol::CmdMemory && (f.Argument() == protocol::ArgLogin || f.Argument() == protocol::ArgLogout)) continue;
        frames.push_back(f.bytes);
    }
    return frames;
}

std::string PushOnSession(ScaleSession& session, const std::string& summary, const PushStep& push, const VerifyStep& verify) {
    push(session, nullptr);
    if (!verify) return summary;
    const auto differences = verify(session, nullptr);
    if (!differences.empty())
        throw CliError(Exit::Mismatch, summary + ", verify: " + std::to_string(differences.size()) + " differences, first: " + differences.front());
    return summary + ", verified";
}

Exit RunPush(Context& ctx, const std::string& what, const PushFlags& flags, const PushStep& push, const VerifyStep& verify) {
    auto progress = ctx.MakeProgress();
    if (flags.dryRun) {
        EmbeddedScale standIn;
        TargetSpec sim;
        ScaleSession session(ctx.MakeSessionOptions(sim), &standIn);
        session.Open();
        push(session, nullptr);
        session.Close();
        const auto frames = OperationFrames(standIn.scale);
        for (const auto& frame : frames) ctx.out << HexLine(frame) << "\n";
        ctx.Note("dry run: " + what + ", " + std::to_string(frames.size()) + " frames, nothing sent to a scale");
        return Exit::Ok;
    }
    ScaleSession session(ctx.MakeSessionOptions(ctx.Target()));
    session.Open();
    push(session, progress.get());
    if (flags.verify && verify) {
        const auto differences = verify(session, progress.get());
        session.Close();
        for (const std::string& d : differences) ctx.out << d << "\n";
        if (!differences.empty()) {
            ctx.err << "kalto: verify: " << differences.size() << " differences between the file and the scale at "
                    << session.Address() << "\n";
            return Exit::Mismatch;
        }
        ctx.Note(what + ": verified, the scale holds what was sent");
        return Exit::Ok;
    }
    const bool loggedOut = session.Close();
    ctx.Note(what + ": done" + (loggedOut ? "" : " (logout not acknowledged)"));
    return Exit::Ok;
}

std::vector<std::string> CompareByKey(const std::string& what, const std::string& key, const std::vector<Ordered>& expected,
                                      const std::vector<Ordered>& actual, const std::vector<std::string>& ignored) {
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
        for (const auto& [field, value] : e.items()) {
            if (std::find(ignored.begin(), ignored.end(), field) != ignored.end()) continue;
            const Ordered& other = *found->second;
            const Ordered there = other.contains(field) ? other[field] : Ordered();
            if (there != value)
                differences.push_back(what + " " + id + ": " + field + " is " + (there.is_null() ? "absent" : there.dump()) +
                                      " on the scale, " + value.dump() + " expected");
        }
    }
    return differences;
}

}  // namespace kalto::cli
