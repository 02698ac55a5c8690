#include "tools/chain/hq_jobs.hpp"

#include <iomanip>
#include <map>

#include "tools/chain/hq_query.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::chain {

namespace {

constexpr const char* RefusedPrefix = "refused: ";

void Line(std::ostream& out, const std::string& store, const std::string& scale, const std::string& state,
          const std::string& count, const std::string& error) {
    out << std::left << std::setw(12) << store << std::setw(14) << scale << std::setw(22) << state << std::setw(8) << count
        << error << "\n";
}

}  // namespace

std::string StateFromResults(const std::vector<nlohmann::json>& results, std::string& reason) {
    std::string state = "done";
    reason.clear();
    for (const auto& r : results) {
        if (r.value("ok", false)) continue;
        const std::string error = r.value("error", std::string());
        if (r.value("scale", std::string()) == WholeJob && error.rfind(RefusedPrefix, 0) == 0) {
            reason = error.substr(std::string(RefusedPrefix).size());
            const std::string detail = r.value("detail", std::string());
            if (!detail.empty()) reason += " (" + detail + ")";
            return "refused";
        }
        if (state == "done") {
            state = "failed";
            reason = r.value("scale", std::string("?")) + ": " + error;
        }
    }
    return state;
}

int ShowResults(const HqConfig& config, JobRegistry* registry, const std::string& job,
                const std::map<std::string, nlohmann::json>& got, int waitMs, std::ostream& out, std::ostream& err) {
    std::map<std::string, std::vector<nlohmann::json>> byStore;
    for (const auto& [topic, r] : got) byStore[StoreOfTopic(topic)].push_back(r);
    std::vector<StoreJobState> targets;
    const bool known = registry && registry->Find(job);
    if (known) {
        targets = registry->Stores(job);
    } else {
        for (const auto& [store, results] : byStore) targets.push_back({store, "queued", "", "", "", 0});
    }
    if (targets.empty()) {
        err << "no results for " << job << " (yet)\n";
        return 1;
    }
    // The stores still waiting for the job: is one of them offline?
    std::map<std::string, nlohmann::json> statuses;
    for (const auto& t : targets)
        if (!byStore.count(t.store) && t.state == "queued") {
            for (const auto& [topic, s] : GatherRetained(config, AllStores("status"), waitMs, 30000))
                statuses[StoreOfTopic(topic)] = s;
            break;
        }
    out << std::left << std::setw(12) << "STORE" << std::setw(14) << "SCALE" << std::setw(22) << "STATE" << std::setw(8)
        << "COUNT" << "ERROR\n";
    int notDone = 0;
    for (auto& t : targets) {
        const auto results = byStore.find(t.store);
        if (results != byStore.end() && !IsFinalState(t.state)) {
            std::string reason;
            const std::string state = StateFromResults(results->second, reason);
            if (registry && known) registry->SetState(job, t.store, state, reason);
            t.state = state;
            t.reason = reason;
        }
        if (t.state != "done") ++notDone;
        if (results != byStore.end()) {
            for (const auto& r : results->second) {
                const bool ok = r.value("ok", false);
                const auto count = r.value("count", nlohmann::json());
                const std::string scale = r.value("scale", std::string("?"));
                Line(out, t.store, scale, ok ? "done" : t.state == "refused" ? "refused" : "failed",
                     count.is_number() ? std::to_string(count.get<int64_t>()) : "-",
                     ok ? "" : r.value("error", std::string()) + (r.contains("detail") ? " (" + r.value("detail", std::string()) + ")" : ""));
            }
            continue;
        }
        std::string shown = t.state, note = t.reason;
        if (t.state == "queued") {
            std::optional<std::string> since = registry ? registry->OfflineSince(t.store) : std::nullopt;
            const auto status = statuses.find(t.store);
            if (status != statuses.end() && status->second.is_object() && !status->second.value("online", false)) {
                if (!since) since = status->second.value("at", std::string("?"));
                shown = "offline since " + *since;
            } else if (status == statuses.end()) {
                shown = "queued";
                note = "never heard from this store";
            }
            if (registry && known) {
                if (const auto refusal = registry->UnnamedRefusalSince(t.store, registry->Find(job)->issued))
                    note = "the store refused a job it could not name at " + refusal->at + ": " + refusal->detail;
            }
        } else if (t.state == "scheduled") {
            note = "due " + t.due;
        } else if (t.state == "waiting") {
            note = "rollout wave " + std::to_string(t.wave + 1);
        }
        Line(out, t.store, "-", shown, "-", note);
    }
    return notDone;
}

void PrintJobs(JobRegistry& registry, int limit, std::ostream& out) {
    out << std::left << std::setw(27) << "JOB" << std::setw(16) << "KIND" << std::setw(14) << "OPERATOR" << std::setw(22)
        << "ISSUED" << std::setw(8) << "STORES" << "STATES\n";
    for (const auto& j : registry.Jobs(limit)) {
        std::map<std::string, int> counts;
        const auto stores = registry.Stores(j.id);
        for (const auto& s : stores) ++counts[s.state];
        std::string states;
        for (const auto& [state, n] : counts) states += (states.empty() ? "" : ", ") + state + " " + std::to_string(n);
        out << std::setw(27) << j.id << std::setw(16) << (j.replaces.empty() ? j.kind : j.kind + " (rollback)") << std::setw(14)
            << j.operatorName << std::setw(22) << j.issued << std::setw(8) << stores.size() << states << "\n";
    }
}

int CancelJob(JobRegistry& registry, const std::string& operatorName, const std::string& job, std::ostream& err) {
    int cancelled = 0;
    std::string names;
    for (const auto& s : registry.Stores(job)) {
        if (s.state == "scheduled") {
            if (registry.SetState(job, s.store, "cancelled", "cancelled by " + operatorName)) {
                ++cancelled;
                names += (names.empty() ? "" : ",") + s.store;
            }
        } else if (s.state == "queued") {
            err << s.store << ": already at the broker for the store (it runs when the store takes it"
                << (registry.Find(job)->expires.empty() ? "" : ", or expires at " + registry.Find(job)->expires) << ")\n";
        } else {
            err << s.store << ": " << s.state << ", nothing to cancel\n";
        }
    }
    registry.Audit(operatorName, "cancel", job, names, std::to_string(cancelled) + " stores cancelled");
    return cancelled;
}

void PrintAudit(JobRegistry& registry, int limit, std::ostream& out) {
    out << std::left << std::setw(22) << "AT" << std::setw(14) << "OPERATOR" << std::setw(10) << "ACTION" << std::setw(27)
        << "JOB" << std::setw(24) << "STORES" << "WHAT\n";
    for (const auto& a : registry.AuditLog(limit))
        out << std::setw(22) << a.at << std::setw(14) << a.operatorName << std::setw(10) << a.action << std::setw(27) << a.job
            << std::setw(24) << (a.stores.empty() ? "-" : a.stores) << a.detail << "\n";
}

}  // namespace kalto::chain
