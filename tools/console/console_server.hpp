#pragma once
// kalto serve: the store console, a web server over the scales of one scales file. Pages and
// their JSON API (docs/CONSOLE.md) come from this one binary (assets built in); scales only
// through the kalto tool's sessions, that is the public handle API.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tools/console/audit_log.hpp"
#include "tools/console/event_hub.hpp"
#include "tools/console/http_guard.hpp"
#include "tools/console/jobs.hpp"
#include "tools/console/login_sessions.hpp"
#include "tools/console/sales_store.hpp"
#include "tools/console/scale_board.hpp"
#include "tools/console/users.hpp"
#include "tools/console/web_server.hpp"
#include "tools/console/working_sets.hpp"
#include "tools/kalto/embedded_scale.hpp"

namespace kalto::console {

struct ConsoleOptions : ListenOptions {
    std::string scalesFile;  // the scales (a fleet file); empty with simulators only
    int simulators = 0;      // scales simulated inside kalto, after those of the file
    std::string settingsPath;
    ConsoleOptions() { dataFolder = "kalto-console"; }  // the kept sets, the users, the audit log
    std::string journalFile;                            // the sales journal; default: DATA/sales-journal.db
    int checkSeconds = 15;                              // how often every scale is checked (0: on demand only)
};

// Everything one console holds; the routes reach it through here.
struct ConsoleState : WebDoor {
    ConsoleOptions options;
    EventHub hub;
    std::vector<std::unique_ptr<cli::EmbeddedScale>> simulated;
    std::unique_ptr<ScaleBoard> board;
    std::map<std::string, std::unique_ptr<WorkingSet>> sets;
    std::unique_ptr<Jobs> jobs;
    std::unique_ptr<SalesStore> sales;
    // Event streams open now; each holds a server thread (ThreadCount in all).
    static constexpr int ThreadCount = ServerThreads, MaxStreams = 20;
    std::atomic<int> openStreams{0};

    explicit ConsoleState(const ConsoleOptions& o);
    WorkingSet* Set(const std::string& name);
};

// The scales a request names: "all" or a list of indexes of the scales page; nothing when
// that is neither (or names a scale there is not).
std::optional<std::vector<std::size_t>> ChosenScales(const nlohmann::ordered_json& chosen, std::size_t count);

// The routes, one family a file.
void AddScaleRoutes(httplib::Server& server, ConsoleState& state);
void AddSetRoutes(httplib::Server& server, ConsoleState& state);
void AddJobRoutes(httplib::Server& server, ConsoleState& state);
void AddSalesRoutes(httplib::Server& server, ConsoleState& state);

// Serves until `stop` returns true (it waits a moment itself, a signal say); writes
// "listening on URL" on `out` once it accepts. Returns the tool's exit code.
int RunConsole(const ConsoleOptions& options, std::ostream& out, std::ostream& err, const std::function<bool()>& stop);

}  // namespace kalto::console
