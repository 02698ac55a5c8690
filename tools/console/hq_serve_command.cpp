/*
 * Reads the command line into the options and hands them to RunHqDashboard, with a stop function
 * that asks the signal watcher. Parsing may already finish the command, in which case its exit
 * code is returned and no server starts.
 */
#include "tools/console/hq_serve_command.hpp"

#include "tools/console/hq_dashboard.hpp"
#include "tools/console/server_command.hpp"

namespace kalto::console {

int RunHqServeCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    HqServeOptions o;
    ServerCommand command("kalto hq serve", HqServeSummary, "users, audit log", o);
    command.App().add_option("--config", o.configPath, "the head office's configuration (as kalto hq)")->type_name("FILE");
    if (const auto done = command.Parse(args, in, out, err)) return *done;
    // Checked after Parse rather than as a required option, so a command that Parse completes by
    // itself does not need --config.
    if (o.configPath.empty()) {
        err << "kalto hq serve: give --config FILE (the head office's configuration)\n";
        return 2;
    }
    SignalStop stop;
    return RunHqDashboard(o, out, err, [&stop] { return stop.Stopped(); });
}

}  // namespace kalto::console
