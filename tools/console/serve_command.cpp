/*
 * Builds the console's options from the command line and runs the console until a signal comes.
 * The shared flags and the ones added here fill the same `o`, which `command` refers to, so `o`
 * has to be declared first.
 */
#include "tools/console/serve_command.hpp"

#include "tools/console/console_server.hpp"
#include "tools/console/server_command.hpp"
#include "tools/kalto/command_line.hpp"

namespace kalto::console {

int RunServeCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    ConsoleOptions o;
    ServerCommand command("kalto serve", ServeSummary, "kept sets, users, audit log", o);
    CLI::App& app = command.App();
    app.add_option("--scales", o.scalesFile, "the scales: one target a line (as kalto fleet)")->type_name("FILE");
    app.add_option("--sim", o.simulators, "N simulated scales inside kalto, to try it")->check(cli::Within(0, 64))->type_name("N");
    app.add_option("--settings", o.settingsPath, "settings file: login code, price decimals ...")->type_name("FILE");
    app.add_option("--journal", o.journalFile, "the sales journal (default DIR/sales-journal.db)")->type_name("FILE");
    app.add_option("--check-every", o.checkSeconds, "seconds between checks (default 15; 0: on demand)")
        ->check(cli::Within(0, 3600))
        ->type_name("S");
    if (const auto done = command.Parse(args, in, out, err)) return *done;
    // Made after Parse, so help and add-user run with signals as usual, and before RunConsole, so
    // that threads started there inherit the blocked signals.
    SignalStop stop;
    return RunConsole(o, out, err, [&stop] { return stop.Stopped(); });
}

}  // namespace kalto::console
