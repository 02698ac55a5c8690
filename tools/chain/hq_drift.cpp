/*
 * Reports how the items on the scales differ from the list each store last finished. It publishes
 * one items-pull job, polls the broker for the retained results until each target has answered or
 * the time is up, and then compares each scale's records with the data of the store's last done
 * items job in the registry. The expected list thus comes from the registry and the actual one
 * from the broker. The registry is only as current as its last update from results, which this
 * code does not do itself.
 */
#include "tools/chain/hq_drift.hpp"

#include <chrono>
#include <iomanip>
#include <map>
#include <thread>

#include "tools/chain/hq_push.hpp"
#include "tools/chain/hq_query.hpp"
#include "tools/chain/topics.hpp"
#include "tools/kalto/push_support.hpp"

namespace kalto::chain {

namespace {

// The differences of one scale's items from the list: each desired item against the scale's
// item of its LFCode, on the fields the list gives.
std::vector<std::string> Differences(const nlohmann::json& desired, const nlohmann::json& onScale) {
    // CompareRecords works on the kalto tool's ordered JSON, so both sides are converted by way of
    // their text. The scale's items are converted once and reused for each desired item.
    std::vector<cli::Ordered> actual;
    for (const auto& item : onScale) actual.push_back(cli::Ordered::parse(item.dump()));
    std::vector<std::string> out;
    for (const auto& item : desired) {
        const cli::Ordered want = cli::Ordered::parse(item.dump());
        for (auto& d : cli::CompareRecords("item", "LFCode", {want}, actual, want)) out.push_back(std::move(d));
    }
    return out;
}

void Line(std::ostream& out, const std::string& store, const std::string& scale, const std::string& state,
          const std::string& detail) {
    out << std::left << std::setw(12) << store << std::setw(14) << scale << std::setw(12) << state << detail << "\n";
}

}  // namespace

int DriftReport(const HqConfig& config, JobRegistry& registry, const std::vector<std::string>& stores,
                const std::string& operatorName, int waitMs, std::size_t shown, std::ostream& out) {
    std::vector<std::string> targets = stores;
    // Filled in here rather than left to PushJob, because the wait and the report below go through
    // the same list.
    if (targets.empty())
        for (const auto& s : config.stores) targets.push_back(s.id);
    PushRequest pull;
    pull.kind = JobKind::ItemsPull;
    pull.stores = targets;
    pull.operatorName = operatorName;
    const std::string job = PushJob(config, pull);
    // The read-backs, as they come, until every store answered or the time is up.
    std::map<std::string, std::vector<nlohmann::json>> byStore;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // Each round gathers the retained results afresh; without the clear, a result seen in two
        // rounds would be listed twice for its store.
        byStore.clear();
        for (const auto& [topic, r] : GatherRetained(config, AllStores("results/" + job + "/+"), 300, 30000))
            byStore[StoreOfTopic(topic)].push_back(r);
        // Tested after gathering, so the broker is asked at least once even when waitMs is 0.
        if (byStore.size() >= targets.size() || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    out << std::left << std::setw(12) << "STORE" << std::setw(14) << "SCALE" << std::setw(12) << "STATE"
        << "DIFFERENCES\n";
    int drifting = 0;
    for (const auto& store : targets) {
        const auto listJob = registry.LastDone(store, "items", "");
        const auto list = listJob ? registry.Find(*listJob) : std::nullopt;
        const auto results = byStore.find(store);
        // A silent store counts once, however many scales it has, since its scales are not known
        // from a result.
        if (results == byStore.end()) {
            Line(out, store, "-", "unknown", "no read-back within " + std::to_string(waitMs / 1000) + " s (job " + job + ")");
            ++drifting;
            continue;
        }
        for (const auto& r : results->second) {
            const std::string scale = r.value("scale", std::string("?"));
            // A failed read is reported ahead of a missing list, as there are no records to
            // compare in either case.
            if (!r.value("ok", false)) {
                Line(out, store, scale, "unread", r.value("error", std::string()));
                ++drifting;
            } else if (!list) {
                Line(out, store, scale, "no list", "the store finished no items job");
                ++drifting;
            } else {
                const auto differences = Differences(list->data, r.value("records", nlohmann::json::array()));
                if (differences.empty()) {
                    Line(out, store, scale, "in step", "as " + list->id);
                    continue;
                }
                ++drifting;
                Line(out, store, scale, "drift", std::to_string(differences.size()) + " from " + list->id);
                // The line above gives the full count and this loop cuts the details: 12
                // differences with `shown` 5 print "12 from ..." and five lines.
                for (std::size_t i = 0; i < differences.size() && i < shown; ++i) out << "    " << differences[i] << "\n";
            }
        }
    }
    return drifting;
}

}  // namespace kalto::chain
