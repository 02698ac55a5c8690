#pragma once
// `hq push`: one signed job per store, published with QoS 1 to the store's job topic. A store
// that is offline gets it from its persistent session when it reconnects. With a registry
// (job_registry.hpp) every push is recorded first, with its operator, records and each store's
// state; a job with a not-before time in the future stays there ("scheduled") until
// `hq dispatch` publishes it when it is due, and one past its expiry is not published.
#include <ostream>
#include <string>
#include <vector>

#include "tools/chain/hq_config.hpp"
#include "tools/chain/job.hpp"

namespace kalto::chain {

struct PushRequest {
    std::vector<std::string> stores;  // ids; every store of the configuration when empty
    std::vector<std::string> scales;  // empty: every scale of each store
    JobKind kind = JobKind::Ping;
    std::string dataFile;           // for the kinds that carry records: .json (an array), .jsonl or .csv
    std::string settingsFile;       // the scale settings the file is checked with (empty: defaults)
    std::string separator;          // a CSV file's column separator (",", ";", "tab"); empty: from its header row
    std::ostream* notes = nullptr;  // the checks' notes (fields left out ...)
    int timeoutMs = 30000;
    std::string operatorName;  // who pushes (the audit log)
    std::string notBefore;     // "YYYY-MM-DD hh:mm" in each store's time zone; empty: now
    // From its issue on: a store that gets it later (offline that long) refuses it and says so;
    // a scheduled job not published by then is not published.
    int64_t expireSeconds = 7 * 24 * 3600;
    std::string rollbackOf;  // republish, per store, the records this job replaced
    // An items job written whole at every store (memory cleared first), not as a delta; the
    // stores whose last full push is older than their fullPushEveryDays get one anyway.
    bool full = false;
    std::string cancels;  // a cancel: the job it takes back
    // A rollout: the stores in waves, each published once the waves before it finished (hq
    // dispatch), unless more than abortAfter stores of the job failed or refused it.
    std::vector<std::vector<std::string>> groups;  // the waves' store ids, in order (the targets)
    int canary = 0;                                // or: the first this many targets first, then the rest
    int abortAfter = -1;                           // -1: never stop
};

// Reads and checks the records file whole (nothing is published when it is not right): a JSON
// array of objects, or JSON lines. Throws ChainError naming the file and line.
nlohmann::json ReadRecordsFile(const std::string& path);

// Publishes and waits for the broker's acknowledgement of every store's job. Answers the job
// id (the same for every store). Throws ChainError.
std::string PushJob(const HqConfig& config, const PushRequest& request);

// Advances the rollouts (the next wave of a job once the waves before it finished, or stops the
// job's rollout when more stores failed than it allows) and publishes the scheduled jobs that
// are due (marking those past their expiry expired instead). Answers how many stores' jobs
// were published.
int DispatchDue(const HqConfig& config, int timeoutMs = 30000);

// A stores file: one store id a line ('#' starts a comment).
std::vector<std::string> ReadStoresFile(const std::string& path);
// --stores: the file of that name when there is one, else store ids separated by commas.
std::vector<std::string> ReadStoresArgument(const std::string& argument);

}  // namespace kalto::chain
