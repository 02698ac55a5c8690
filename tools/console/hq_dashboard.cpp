/*
 * Starts the head office's web server and turns start-up failures into exit codes. The listen
 * options are checked first, then the state is built, which reads the configuration, and only then
 * are the routes tied to that state and the server run. The state lives in RunHqDashboard until
 * Serve returns, since the route handlers refer to it.
 */
#include "tools/console/hq_dashboard.hpp"

#include "tools/chain/chain_error.hpp"

namespace kalto::console {
// The configuration is read once, here, so a changed file takes effect only with a new HqState. A
// failed read leaves the constructor as an exception.
HqState::HqState(const HqServeOptions& o) : WebDoor(o), options(o), config(chain::ReadHqConfig(o.configPath)) {}

int RunHqDashboard(const HqServeOptions& options, std::ostream& out, std::ostream& err, const std::function<bool()>& stop) {
    const std::string tool = "kalto hq serve";
    if (const std::string problem = ListenProblem(tool, options); !problem.empty()) {
        err << problem << "\n";
        return 2;
    }
    std::unique_ptr<HqState> state;
    try {
        state = std::make_unique<HqState>(options);
    } catch (const chain::ChainError& e) {
        // A ChainError while building the state ends with 2, like bad listen options; other
        // exceptions end with 8.
        err << tool << ": " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        err << tool << ": " << e.what() << "\n";
        return 8;
    }
    ServeHooks hooks;
    hooks.routes = [&state](httplib::Server& server) {
        AddHqStoreRoutes(server, *state);
        AddHqJobRoutes(server, *state);
        AddHqSalesRoutes(server, *state);
        AddAssetRoutes(server, "hq.html");
    };
    hooks.stop = stop;
    return Serve(tool, options, *state, out, err, hooks);
}

}  // namespace kalto::console
