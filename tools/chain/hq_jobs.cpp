/*
 * Shows, updates and cancels jobs by joining two sources: the registry, which knows the targeted
 * stores, and the broker, which retains what the stores answered. Results are grouped by store and
 * reduced to one state by StateFromResults, and that state is written back to the registry before
 * it is shown or acted on. Reported job states take a second way in through NoteJobStates, which
 * verifies each one with the store's key. CancelJob needs this refresh first, because the
 * registry's state decides whether a store is cancelled here or has to be asked.
 */
#include "tools/chain/hq_jobs.hpp"

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <map>
#include <thread>

#include "tools/chain/hq_push.hpp"
#include "tools/chain/hq_query.hpp"
#include "tools/chain/job_state.hpp"
#include "tools/chain/key_ring.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::chain {

namespace {

// Both prefixes are matched at the very start of a whole-job result's error and cut off to leave
// the reason, so they must agree with the text the stores send.
constexpr const char* RefusedPrefix = "refused: ";
constexpr const char* CancelledPrefix = "cancelled: ";

void Line(std::ostream& out, const std::string& store, const std::string& scale, const std::string& state,
          const std::string& count, const std::string& error) {
    out << std::left << std::setw(12) << store << std::setw(14) << scale << std::setw(22) << state << std::setw(8) << count
        << error << "\n";
}

// An items result's way: "delta, 16 blocks read" or "full push: why".
std::string PushMode(const nlohmann::json& r) {
    // A result without a mode, or with another one, gives an empty text, so the last column stays
    // blank for jobs that are not items pushes.
    const std::string mode = r.value("mode", std::string());
    if (mode == "delta") return "delta, " + std::to_string(r.value("sampled", 0)) + " blocks read back first";
    if (mode == "full") return "full push: " + r.value("fallback", std::string("?"));
    return "";
}

}  // namespace

// A whole-job refusal or cancellation returns at once and so outranks a scale's failure found
// earlier in the list. Otherwise the first failure sets the reason: deli1 ok, deli2 with "timeout"
// and deli3 with "busy" give "failed" and "deli2: timeout". An empty list would come out as
// "done", so callers must pass only stores that have at least one result, as grouping by store
// ensures.
std::string StateFromResults(const std::vector<nlohmann::json>& results, std::string& reason) {
    std::string state = "done";
    reason.clear();
    for (const auto& r : results) {
        if (r.value("ok", false)) continue;
        const std::string error = r.value("error", std::string());
        if (r.value("scale", std::string()) == WholeJob && error.rfind(RefusedPrefix, 0) == 0) {
            // For example "refused: expired" with the detail "clock" gives the reason "expired
            // (clock)".
            reason = error.substr(std::string(RefusedPrefix).size());
            const std::string detail = r.value("detail", std::string());
            if (!detail.empty()) reason += " (" + detail + ")";
            return "refused";
        }
        if (r.value("scale", std::string()) == WholeJob && error.rfind(CancelledPrefix, 0) == 0) {
            reason = error.substr(std::string(CancelledPrefix).size());
            return "cancelled";
        }
        // Later failures leave the reason alone, but the loop goes on, since a whole-job refusal
        // or cancellation may still follow.
        if (state == "done") {
            state = "failed";
            reason = r.value("scale", std::string("?")) + ": " + error;
        }
    }
    return state;
}

// Works in three steps: choose the stores to list, fetch the online statuses if a store still has
// to explain its silence, then print the stores while bringing their registry states up to date. A
// store with results gets a line per result, one without gets a single line with a note.
int ShowResults(const HqConfig& config, JobRegistry* registry, const std::string& job,
                const std::map<std::string, nlohmann::json>& got, int waitMs, std::ostream& out, std::ostream& err) {
    std::map<std::string, std::vector<nlohmann::json>> byStore;
    for (const auto& [topic, r] : got) byStore[StoreOfTopic(topic)].push_back(r);
    std::vector<StoreJobState> targets;
    // Without a registry, or for a job it does not hold, the targets are just the stores that
    // answered, and nothing is written back.
    const bool known = registry && registry->Find(job);
    if (known) {
        targets = registry->Stores(job);
    } else {
        // Entered as "queued" so that the loop below takes the state from the results.
        for (const auto& [store, results] : byStore) targets.push_back({store, "queued", "", "", "", 0});
    }
    if (targets.empty()) {
        err << "no results for " << job << " (yet)\n";
        return 1;
    }
    // The stores still waiting for the job: is one of them offline?
    std::map<std::string, nlohmann::json> statuses;
    // The statuses cost a wait at the broker, so they are fetched only when a queued store has no
    // result. One fetch covers all stores, hence the break after the first such store.
    for (const auto& t : targets)
        if (!byStore.count(t.store) && t.state == "queued") {
            for (const auto& [topic, s] : GatherRetained(config, AllStores("status"), waitMs, 30000))
                statuses[StoreOfTopic(topic)] = s;
            break;
        }
    out << std::left << std::setw(12) << "STORE" << std::setw(14) << "SCALE" << std::setw(22) << "STATE" << std::setw(8)
        << "COUNT"
        << "ERROR\n";
    int notDone = 0;
    for (auto& t : targets) {
        const auto results = byStore.find(t.store);
        // A state that is already final in the registry stands; results no longer change it.
        if (results != byStore.end() && !IsFinalState(t.state)) {
            std::string reason;
            const std::string state = StateFromResults(results->second, reason);
            // The local copy is changed as well, because the count and the lines below read t, not
            // the registry.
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
                // A scale that failed within a refused or cancelled job shows the store's state,
                // so that it does not look like a fault of the scale.
                Line(out, t.store, scale,
                     ok                                               ? "done"
                     : t.state == "refused" || t.state == "cancelled" ? t.state
                                                                      : "failed",
                     count.is_number() ? std::to_string(count.get<int64_t>()) : "-",
                     ok ? PushMode(r)
                        : r.value("error", std::string()) +
                              (r.contains("detail") ? " (" + r.value("detail", std::string()) + ")" : ""));
            }
            // The lines per result have said it all; the summary line below is for stores without
            // a result.
            continue;
        }
        std::string shown = t.state, note = t.reason;
        if (t.state == "queued") {
            // The registry's time of going offline is preferred to the one in the status message,
            // and is shown only if the store's present status says it is not online.
            std::optional<std::string> since = registry ? registry->OfflineSince(t.store) : std::nullopt;
            const auto status = statuses.find(t.store);
            if (status != statuses.end() && status->second.is_object() && !status->second.value("online", false)) {
                if (!since) since = status->second.value("at", std::string("?"));
                shown = "offline since " + *since;
            } else if (status == statuses.end()) {
                shown = "queued";
                note = "never heard from this store";
            }
            // A refusal that names no job can be tied to this one only by store and time, so those
            // since the job was issued are considered. The note replaces the one chosen above.
            if (registry && known) {
                if (const auto refusal = registry->UnnamedRefusalSince(t.store, registry->Find(job)->issued))
                    note = "the store refused a job it could not name at " + refusal->at + ": " + refusal->detail;
            }
        } else if (t.state == "scheduled") {
            note = "due " + t.due;
        } else if (t.state == "waiting") {
            // Waves are stored from 0 and shown from 1: wave 1 reads "rollout wave 2".
            note = "rollout wave " + std::to_string(t.wave + 1);
        }
        Line(out, t.store, "-", shown, "-", note);
    }
    return notDone;
}

// std::left stays set on the stream for the rows that follow, while std::setw holds for one value
// only and is repeated for each column.
void PrintJobs(JobRegistry& registry, int limit, std::ostream& out) {
    out << std::left << std::setw(27) << "JOB" << std::setw(16) << "KIND" << std::setw(14) << "OPERATOR" << std::setw(22)
        << "ISSUED" << std::setw(8) << "STORES"
        << "STATES\n";
    for (const auto& j : registry.Jobs(limit)) {
        std::map<std::string, int> counts;
        const auto stores = registry.Stores(j.id);
        // The map sorts by state name, so a job's states come in a stable order, such as "done 3,
        // failed 1, queued 2".
        for (const auto& s : stores) ++counts[s.state];
        std::string states;
        for (const auto& [state, n] : counts) states += (states.empty() ? "" : ", ") + state + " " + std::to_string(n);
        out << std::setw(27) << j.id << std::setw(16) << (j.replaces.empty() ? j.kind : j.kind + " (rollback)")
            << std::setw(14) << j.operatorName << std::setw(22) << j.issued << std::setw(8) << stores.size() << states
            << "\n";
    }
}

// A topic is added to the answer before its content is looked at. States from unknown stores, or
// ones that fail verification, are therefore in the list as well and can be cleared; only verified
// ones reach the registry.
std::vector<std::string> NoteJobStates(const HqConfig& config, JobRegistry* registry, const std::string& job, int waitMs,
                                       std::ostream& err) {
    std::vector<std::string> topics;
    for (const auto& [topic, envelope] : GatherRetained(config, AllStores("states/" + job), waitMs, 30000)) {
        topics.push_back(topic);
        const std::string store = StoreOfTopic(topic);
        const HqStore* s = config.Find(store);
        // Without the store's entry there is no key to verify with, and without a registry there
        // is nowhere to note the state.
        if (!s || !registry) continue;
        std::string why;
        // The store and job expected from the topic go into the check along with the content, so
        // the envelope is not taken on its own word.
        const auto state = VerifyJobState(store, job, envelope.dump(), ReadKeyRing(s->jobKeyFile), why);
        if (!state) {
            err << store << ": a state of " << job << " was not taken: " << why << "\n";
            continue;
        }
        registry->NoteJobState(job, store, state->state, state->detail);
    }
    return topics;
}

namespace {

// The registry's states of the job brought up to date from what the stores left at the broker.
void RefreshStates(const HqConfig& config, JobRegistry& registry, const std::string& job, std::ostream& err) {
    // The reported states go in first and the results second, because a result says how the job
    // ended.
    NoteJobStates(config, &registry, job, 300, err);
    std::map<std::string, std::vector<nlohmann::json>> byStore;
    for (const auto& [topic, r] : GatherRetained(config, AllStores("results/" + job + "/+"), 300, 30000))
        byStore[StoreOfTopic(topic)].push_back(r);
    for (const auto& [store, results] : byStore) {
        std::string reason;
        const std::string state = StateFromResults(results, reason);
        registry.SetState(job, store, state, reason);
    }
}

}  // namespace

// Sorts the job's stores into three groups: those still held back at the head office are cancelled
// in the registry alone, those that may have the job queued or delivered are sent a cancel job,
// and the rest are reported as they stand. `names` collects the cancelled stores for the count and
// the audit entry.
int CancelJob(const HqConfig& config, JobRegistry& registry, const std::string& operatorName, const std::string& job,
              int waitMs, std::ostream& out, std::ostream& err) {
    // Done before sorting, so that a store which has meanwhile started or finished the job is not
    // treated as still queued.
    RefreshStates(config, registry, job, err);
    int notCancelled = 0;
    std::string names;
    std::vector<std::string> atStores;
    // What was not cancelled, and why, goes to err; the count of the cancelled to out.
    const auto line = [&err](const std::string& store, const std::string& what) { err << store << ": " << what << "\n"; };
    for (const auto& s : registry.Stores(job)) {
        if (s.state == "scheduled" || s.state == "waiting") {
            // A store is named only if the registry accepted the change, which keeps the printed
            // count true to it.
            if (registry.SetState(job, s.store, "cancelled", "cancelled by " + operatorName))
                names += (names.empty() ? "" : ",") + s.store;
        } else if (s.state == "queued" || s.state == "delivered") {
            atStores.push_back(s.store);
        } else {
            line(s.store, "not cancelled: " + s.state + (s.state == "cancelled" ? " already" : "") +
                              (s.state == "running" ? " (a running job is not stopped)" : ""));
            // A store cancelled earlier is mentioned but does not count against the result, so
            // cancelling twice is no failure.
            notCancelled += s.state == "cancelled" ? 0 : 1;
        }
    }
    // This test must stay: PushJob takes an empty store list to mean every configured store, so a
    // cancel without targets would go out to all of them.
    if (!atStores.empty()) {
        PushRequest cancel;
        cancel.kind = JobKind::Cancel;
        cancel.cancels = job;
        cancel.stores = atStores;
        cancel.operatorName = operatorName;
        const std::string cancelJob = PushJob(config, cancel);
        // Each store's answer: the cancel job's result.
        std::map<std::string, nlohmann::json> answers;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            // Keyed by store, so a retained answer read again in the next round replaces itself
            // and the size counts stores.
            for (const auto& [topic, r] : GatherRetained(config, AllStores("results/" + cancelJob + "/+"), 300, 30000))
                answers[StoreOfTopic(topic)] = r;
            if (answers.size() >= atStores.size() || std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        for (const auto& store : atStores) {
            const auto a = answers.find(store);
            // The registry is left as it was, because the cancel may still arrive. The store's
            // later result for the job then decides the state.
            if (a == answers.end()) {
                line(store, "cancel " + cancelJob + " sent, no answer within " + std::to_string(waitMs / 1000) +
                                " s: the store drops the job if the cancel reaches it first (hq results " + job + ")");
                ++notCancelled;
            } else if (a->second.value("ok", false)) {
                registry.SetState(job, store, "cancelled",
                                  "cancelled by " + operatorName + " at the store (" + cancelJob + ")");
                names += (names.empty() ? "" : ",") + store;
            } else {
                line(store, "not cancelled: " + a->second.value("error", std::string("?")));
                ++notCancelled;
            }
        }
    }
    // Counted from the commas: "S001,S002" has one and gives 2. The empty text is handled apart,
    // as it would otherwise count as 1.
    const auto cancelled = names.empty() ? 0 : std::count(names.begin(), names.end(), ',') + 1;
    registry.Audit(operatorName, "cancel", job, names,
                   std::to_string(cancelled) + " stores cancelled" +
                       (notCancelled ? ", " + std::to_string(notCancelled) + " not" : std::string()));
    out << cancelled << " stores cancelled\n";
    return notCancelled;
}

void PrintAudit(JobRegistry& registry, int limit, std::ostream& out) {
    out << std::left << std::setw(22) << "AT" << std::setw(14) << "OPERATOR" << std::setw(10) << "ACTION" << std::setw(27)
        << "JOB" << std::setw(24) << "STORES"
        << "WHAT\n";
    // An entry without stores, such as a cancel that cancelled none, shows "-" so that the column
    // does not look lost.
    for (const auto& a : registry.AuditLog(limit))
        out << std::setw(22) << a.at << std::setw(14) << a.operatorName << std::setw(10) << a.action << std::setw(27)
            << a.job << std::setw(24) << (a.stores.empty() ? "-" : a.stores) << a.detail << "\n";
}

}  // namespace kalto::chain
