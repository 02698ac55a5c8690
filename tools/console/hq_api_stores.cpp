// The stores and their scales, from the agents' retained status at the broker.
#include <algorithm>

#include "tools/chain/chain_error.hpp"
#include "tools/chain/hq_query.hpp"
#include "tools/chain/job_registry.hpp"
#include "tools/chain/topics.hpp"
#include "tools/console/hq_dashboard.hpp"

namespace kalto::console {
namespace {

// Turns one scale's report into the entry the page shows. A boolean reachable decides between
// answering and failed; with another value, such as null, the state stays unknown. A null pointer
// means that the store's status does not list the scale, which is told apart from a scale that is
// listed but not yet checked.
nlohmann::json ScaleView(const std::string& name, const nlohmann::json* reported) {
    nlohmann::json scale = {{"name", name}, {"state", "unknown"}, {"reason", ""}};
    if (!reported) {
        scale["reason"] = "not in the store's status";
        return scale;
    }
    const auto& reachable = (*reported)["reachable"];
    const std::string error = reported->value("error", std::string());
    if (reachable.is_boolean()) scale["state"] = reachable.get<bool>() ? "answering" : "failed";
    else scale["reason"] = "not checked yet";
    // Set last so that the agent's own error replaces "not checked yet". It is copied whatever the
    // state, so an answering scale can carry a reason too.
    if (!error.empty()) scale["reason"] = error;
    return scale;
}

}  // namespace

// Merges three sources per store: the configuration gives the order and the expected scales, the
// retained status gives the live values, and the registry gives the time a store went offline. A
// configured store gets an entry even when nothing was heard from it.
nlohmann::json StoresView(const chain::HqConfig& config, const std::map<std::string, nlohmann::json>& statuses,
                          const std::string& registryPath) {
    std::map<std::string, nlohmann::json> byStore;
    // A status that is not a JSON object is dropped here, so its store counts as not heard. Should
    // two topics name the same store, the later one in the map's order wins.
    for (const auto& [topic, status] : statuses)
        if (status.is_object()) byStore[chain::StoreOfTopic(topic)] = status;
    std::vector<std::string> order;
    for (const auto& s : config.stores) order.push_back(s.id);
    // With A and B configured and B and C heard, the order is A, B, C: only ids that the
    // configuration lacks are appended.
    for (const auto& [id, status] : byStore)
        if (!config.Find(id)) order.push_back(id);
    // Stays null when no registry path is given; the offline time then comes from the status
    // alone.
    std::unique_ptr<chain::JobRegistry> registry;
    if (!registryPath.empty()) registry = std::make_unique<chain::JobRegistry>(registryPath);
    nlohmann::json stores = nlohmann::json::array();
    for (const auto& id : order) {
        const chain::HqStore* configured = config.Find(id);
        const auto heard = byStore.find(id);
        // A store that was not heard gets an empty object, so the lookups below fall back to their
        // defaults: online is false and the texts are empty.
        const nlohmann::json status = heard == byStore.end() ? nlohmann::json::object() : heard->second;
        nlohmann::json store = {{"store", id}, {"configured", configured != nullptr}, {"heard", heard != byStore.end()}};
        const bool online = status.value("online", false);
        store["online"] = online;
        store["at"] = status.value("at", std::string());
        std::string since;
        // Only a store that was heard and is not online gets a time: the registry's note if there
        // is one, else the "at" of its status. For a store never heard from, the text stays empty
        // while online is false, so "heard" is what tells the two apart.
        if (heard != byStore.end() && !online) {
            const auto noted = registry ? registry->OfflineSince(id) : std::nullopt;
            since = noted ? *noted : status.value("at", std::string());
        }
        store["offlineSince"] = since;
        // The scales the store declared, as its status reports each; then any other it reports.
        std::map<std::string, const nlohmann::json*> reported;
        // The map holds pointers into this round's status, which therefore has to stay alive and
        // unchanged until the scales are built. Entries without a text name are skipped, and of
        // two with the same name the last one counts.
        if (status.contains("scales") && status["scales"].is_array())
            for (const auto& s : status["scales"])
                if (s.is_object() && s.contains("name") && s["name"].is_string())
                    reported[s["name"].get<std::string>()] = &s;
        nlohmann::json scales = nlohmann::json::array();
        // Configured names keep their order and reported extras follow in name order. If 1 and 2
        // are configured and 2 and 3 reported, the result is 1, 2, 3, with 1 unknown.
        std::vector<std::string> names = configured ? configured->scales : std::vector<std::string>();
        for (const auto& [name, s] : reported)
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        int failed = 0;
        for (const auto& name : names) {
            const auto it = reported.find(name);
            scales.push_back(ScaleView(name, it == reported.end() ? nullptr : it->second));
            failed += scales.back()["state"] == "failed" ? 1 : 0;
        }
        store["scales"] = std::move(scales);
        store["failedScales"] = failed;
        // Each of these keys is present in the answer, as null when the status lacks it, so a
        // reader need not test for the key itself.
        for (const char* key : {"outbox", "awaitingReceipt", "jobsRefused", "lastJob"})
            store[key] = status.contains(key) ? status[key] : nlohmann::json();
        stores.push_back(std::move(store));
    }
    return stores;
}

// Registers GET /api/stores for viewers and above. The handler keeps a reference to the state,
// which must outlive the server. The statuses are gathered anew on each request, so the answer
// takes at least as long as that gathering; a ChainError from it or from StoresView becomes a 502.
void AddHqStoreRoutes(httplib::Server& server, HqState& state) {
    server.Get("/api/stores",
               state.guard->Read(Role::Viewer, [&state](const httplib::Request&, httplib::Response& response, const Caller&) {
                   try {
                       const auto statuses = chain::GatherRetained(state.config, chain::AllStores("status"),
                                                                   state.options.quietMs, 10000);
                       SendJson(response, StoresView(state.config, statuses, state.config.registry));
                   } catch (const chain::ChainError& e) {
                       SendError(response, 502, e.what());
                   }
               }));
}

}  // namespace kalto::console
