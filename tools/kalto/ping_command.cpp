// kalto ping: log in and out, the first thing to try against a new scale.
#include <CLI/CLI.hpp>

#include "platform/system.hpp"
#include "tools/kalto/context.hpp"

namespace kalto::cli {

void AddPingCommand(CLI::App& app, Context& ctx) {
    auto* ping = app.add_subcommand("ping", "log in to the scale and out again");
    ping->callback([&ctx] {
        ctx.run = [&ctx] {
            ScaleClient session(ctx.MakeSessionOptions(ctx.Target()));
            const int64_t start = MonotonicMs();
            session.Open();
            const bool loggedOut = session.Close();
            const int64_t ms = MonotonicMs() - start;
            ctx.result["login"] = true;
            ctx.result["logout"] = loggedOut;
            if (session.FoundBaud() > 0) ctx.result["baud"] = session.FoundBaud();
            ctx.result["ms"] = ms;
            if (ctx.json) return loggedOut ? Exit::Ok : Exit::Failed;
            ctx.out << session.Address() << ": login acknowledged";
            // A serial login searches the speeds: say the one the scale answered at.
            if (session.FoundBaud() > 0) ctx.out << " at " << session.FoundBaud() << " baud";
            ctx.out << ", logout " << (loggedOut ? "acknowledged" : "NOT acknowledged") << " (" << ms << " ms)\n";
            return loggedOut ? Exit::Ok : Exit::Failed;
        };
    });
}

}  // namespace kalto::cli
