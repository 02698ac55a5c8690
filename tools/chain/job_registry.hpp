#pragma once
// The head office's job registry (one SQLite file, sqlite_db.hpp): every job pushed, who pushed
// it, its records, and each targeted store's state, kept across runs; and the audit log.
//   jobs(id PRIMARY KEY, kind, operator, issued, scales, data, not_before, expires, replaces, abort_after)
//   job_stores(job, store, state, reason, due, at, wave, full)   PRIMARY KEY (job, store)
//   audit(seq, at, operator, action, job, stores, detail)
//   store_status(store PRIMARY KEY, online, since)   as the collector saw the stores' status
//   job_results(job, store, scale, result)   PRIMARY KEY (job, store, scale): as the stores sent them
// A store's state: scheduled (held here until `due`), queued (at the broker for the store),
// delivered (in the store's outbox, as the store reported), running (on its scales), done, failed (a scale's result failed), refused (the store refused it; `reason` says why),
// expired (not run before its expiry), cancelled, unpublished (the broker did not take it),
// waiting (a later wave of a rollout: published once the waves before it finished, unless more
// than abort_after of the job's stores failed).
// refused, expired and cancelled are final (cancelled: at the head office, or by the store at a
// signed cancel before it ran); done and failed follow the store's results.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/chain/sqlite_db.hpp"

namespace kalto::chain {

struct RegisteredJob {
    std::string id, kind, operatorName, issued;
    std::vector<std::string> scales;
    nlohmann::json data;    // the records, null for kinds without
    std::string notBefore;  // as the operator gave it (store-local), empty: at once
    std::string expires;    // UTC, empty: never
    std::string replaces;   // a rollback: the job whose records it takes back
    int abortAfter = -1;    // a rollout stops when more stores than this failed; -1: never
};

struct StoreJobState {
    std::string store, state, reason;
    std::string due;    // UTC publish time of a scheduled job
    std::string at;     // UTC of the last change
    int wave = 0;       // the rollout's group: 0 first
    bool full = false;  // an items job published to this store as a full push
};

struct AuditEntry {
    int64_t seq = 0;
    std::string at, operatorName, action, job, stores, detail;
};

class JobRegistry {
public:
    explicit JobRegistry(const std::string& path);  // throws ChainError(Local)

    // The job with every targeted store (state and due each), and its audit line, in one transaction.
    void Add(const RegisteredJob& job, const std::vector<StoreJobState>& stores, const std::string& auditDetail);
    // Sets a store's state unless it is final (refused, expired, cancelled); answers whether it changed.
    bool SetState(const std::string& job, const std::string& store, const std::string& state, const std::string& reason);
    std::optional<RegisteredJob> Find(const std::string& id);
    std::vector<StoreJobState> Stores(const std::string& job);
    // The newest first, at most `limit`.
    std::vector<RegisteredJob> Jobs(int limit);
    // Jobs with stores in a later wave of their rollout (state waiting).
    std::vector<std::string> WaitingJobs();
    // Scheduled stores whose due time is at or before `nowUtc`: (job, store) pairs in due order.
    std::vector<std::pair<std::string, std::string>> Due(const std::string& nowUtc);
    // The last job of this kind registered before the job `before` (empty: of all) that the
    // store finished (done), if any.
    std::optional<std::string> LastDone(const std::string& store, const std::string& kind, const std::string& before);
    // When the store last finished an items job published to it as a full push (UTC), if ever.
    std::optional<std::string> LastFullItems(const std::string& store);
    void Audit(const std::string& operatorName, const std::string& action, const std::string& job, const std::string& stores,
               const std::string& detail);
    std::vector<AuditEntry> AuditLog(int limit);
    // A result a store sent for one of its jobs (a scale's, or the whole job's): kept, and the
    // store's state set from all of its results for the job so far. Nothing for a job the
    // registry did not send that store.
    void NoteResult(const std::string& job, const std::string& store, const std::string& scale, const nlohmann::json& result);
    // A state the store reported before the job's results (delivered, running, cancelled): it
    // moves a job only forward (queued -> delivered -> running), never over a result's state;
    // cancelled is final. Answers whether it changed.
    bool NoteJobState(const std::string& job, const std::string& store, const std::string& state, const std::string& detail);
    // A refusal a store reported: the job's state when it names one of its jobs; kept in the
    // audit log (action "refused") either way.
    void NoteRefusal(const std::string& store, const std::string& job, const std::string& reason);
    // The last refusal without a job id (a bad signature: the id could not be trusted) the store
    // reported at or after `sinceUtc`.
    std::optional<AuditEntry> UnnamedRefusalSince(const std::string& store, const std::string& sinceUtc);
    // A store's status as heard: `since` moves only when online changes.
    void NoteStoreStatus(const std::string& store, bool online, const std::string& at);
    // When the store went offline, if it is offline as last heard.
    std::optional<std::string> OfflineSince(const std::string& store);

private:
    SqliteFile file;
};

// A final state never changes again.
bool IsFinalState(const std::string& state);

}  // namespace kalto::chain
