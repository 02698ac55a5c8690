#pragma once
// kalto hq serve: the head office's dashboard, a web server on the store console's pieces (the
// door, the server, the pages' files) over the head office's own functions (tools/chain): the
// stores' retained status, the job registry and the stores' results, pushes with the CLI's
// checks, cancel, the drift report, and the sales of the head-office database.
#include <functional>
#include <ostream>
#include <string>

#include "tools/chain/hq_config.hpp"
#include "tools/console/web_server.hpp"

namespace kalto::console {

struct HqServeOptions : ListenOptions {
    std::string configPath;                            // the head office's configuration (kalto hq --config)
    HqServeOptions() { dataFolder = "kalto-hq-web"; }  // users, audit log, uploads while they are checked
    int quietMs = 300;                                 // how long the broker is quiet before retained messages are all in
};

struct HqState : WebDoor {
    HqServeOptions options;
    chain::HqConfig config;
    explicit HqState(const HqServeOptions& o);
};

// Every route answers 502 with the reason when the broker or a database cannot be reached.
void AddHqStoreRoutes(httplib::Server& server, HqState& state);
void AddHqJobRoutes(httplib::Server& server, HqState& state);
void AddHqSalesRoutes(httplib::Server& server, HqState& state);

// Serves until `stop` returns true; "listening on URL" on `out` once it accepts.
int RunHqDashboard(const HqServeOptions& options, std::ostream& out, std::ostream& err, const std::function<bool()>& stop);

// The stores with their scales as their agents' retained status tells them (configured stores
// first, then any other store heard from), each scale answering, failed with the agent's
// reason, or unknown. `statuses`: the retained status messages (topic -> status).
nlohmann::json StoresView(const chain::HqConfig& config, const std::map<std::string, nlohmann::json>& statuses,
                          const std::string& registryPath);

}  // namespace kalto::console
