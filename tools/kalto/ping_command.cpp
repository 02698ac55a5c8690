// kalto ping: log in and out, the first thing to try against a new scale.
#include <CLI/CLI.hpp>

#include "platform/system.hpp"
#include "tools/kalto/context.hpp"

namespace kalto::cli {

void AddPingCommand(CLI::App& app, Context& ctx) {
    auto* ping = app.add_subcommand("ping", "log in to the scale and out again");
    ping->callback([&ctx] {
        ctx.run = [&ctx] {
            ScaleSession session(ctx.MakeSessionOptions(ctx.Target()));
            const int64_t start = MonotonicMs();
            session.Open();
            const bool loggedOut = session.Close();
            ctx.out << session.Address() << ": login acknowledged";
            // A serial login searches the speeds: say the one the scale answered at.
            if (session.FoundBaud() > 0) ctx.out << " at " << session.FoundBaud() << " baud";
            ctx.out << ", logout " << (loggedOut ? "acknowledged" : "NOT acknowledged") << " (" << (MonotonicMs() - start)
                    << " ms)\n";
            return loggedOut ? Exit::Ok : Exit::Failed;
        };
    });
}

}  // namespace kalto::cli
