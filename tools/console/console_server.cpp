/*
 * Builds the console's state from its options, then serves it until told to stop. The state is
 * made in order of need: the board of scales first, then the sets, the jobs that run over the
 * board, and the sales journal; a failure there ends with an exit code before Serve is called.
 * RunConsole passes the routes to Serve as hooks and, once Serve returns, stops the board and
 * joins the jobs while the state still exists.
 */
#include "tools/console/console_server.hpp"

#include <sys/stat.h>

#include <filesystem>

namespace kalto::console {
namespace {

std::vector<cli::FleetEntry> ScalesOf(const ConsoleOptions& o, std::vector<std::unique_ptr<cli::EmbeddedScale>>& simulated) {
    std::vector<cli::FleetEntry> entries;
    if (!o.scalesFile.empty()) entries = cli::ReadFleetFile(o.scalesFile);
    // Simulators come after the file's scales, and so do their indexes: with 3 scales in the file
    // and 2 simulators, these are 3 and 4.
    for (int i = 0; i < o.simulators; ++i) {
        simulated.push_back(std::make_unique<cli::EmbeddedScale>());
        cli::FleetEntry e;
        e.target.kind = cli::TargetSpec::Udp;
        e.target.host = "127.0.0.1";
        e.target.port = simulated.back()->Local().port;
        entries.push_back(e);
    }
    if (entries.empty()) throw cli::CliError(cli::Exit::Usage, "no scales: give --scales FILE or --sim N");
    return entries;
}

}  // namespace

ConsoleState::ConsoleState(const ConsoleOptions& o) : WebDoor(o), options(o) {
    board = std::make_unique<ScaleBoard>(ScalesOf(o, simulated), o.settingsPath, hub);
    for (const SetKind& kind : SetKinds())
        sets[kind.name] = std::make_unique<WorkingSet>(kind, o.dataFolder, o.settingsPath);
    jobs = std::make_unique<Jobs>(*board, hub);
    if (!cli::SalesJournal::Available())
        throw cli::CliError(cli::Exit::LocalError, "this build of kalto keeps no sales journal");
    sales = std::make_unique<SalesStore>(o.InData(o.journalFile, "sales-journal.db"), o.settingsPath);
}

WorkingSet* ConsoleState::Set(const std::string& name) {
    const auto it = sets.find(name);
    return it == sets.end() ? nullptr : it->second.get();
}

int RunConsole(const ConsoleOptions& options, std::ostream& out, std::ostream& err, const std::function<bool()>& stop) {
    if (const std::string problem = ListenProblem("kalto serve", options); !problem.empty()) {
        err << problem << "\n";
        return 2;
    }
    std::unique_ptr<ConsoleState> state;
    try {
        state = std::make_unique<ConsoleState>(options);
    } catch (const cli::CliError& e) {
        err << "kalto serve: " << e.what() << "\n";
        // The tool's own errors carry their exit code, such as Usage when no scale is given; other
        // exceptions end with 8.
        return static_cast<int>(e.Code());
    } catch (const std::exception& e) {
        err << "kalto serve: " << e.what() << "\n";
        return 8;
    }
    ServeHooks hooks;
    hooks.routes = [&state](httplib::Server& server) {
        AddScaleRoutes(server, *state);
        AddSetRoutes(server, *state);
        AddJobRoutes(server, *state);
        AddSalesRoutes(server, *state);
        AddAssetRoutes(server, "index.html");
    };
    hooks.started = [&] { state->board->StartChecking(options.checkSeconds); };
    // Closing the hub wakes the event streams waiting in it, which would otherwise hold their
    // server threads until their time-out.
    hooks.stopping = [&] { state->hub.Close(); };
    hooks.stop = stop;
    const int code = Serve("kalto serve", options, *state, out, err, hooks);
    state->board->Stop();
    state->jobs->JoinAll();
    return code;
}

}  // namespace kalto::console
