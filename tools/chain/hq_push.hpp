#pragma once
// `hq push`: one signed job per store, published with QoS 1 to the store's job topic. A store
// that is offline gets it from its persistent session when it reconnects.
#include <string>
#include <vector>

#include "tools/chain/hq_config.hpp"
#include "tools/chain/job.hpp"

namespace kalto::chain {

struct PushRequest {
    std::vector<std::string> stores;  // ids; every store of the configuration when empty
    std::vector<std::string> scales;  // empty: every scale of each store
    JobKind kind = JobKind::Ping;
    std::string dataFile;  // for the kinds that carry records: .json (an array) or .jsonl
    int timeoutMs = 30000;
    // From its issue on: a store that gets it later (offline that long) refuses it and says so.
    int64_t expireSeconds = 7 * 24 * 3600;
};

// Reads and checks the records file whole (nothing is published when it is not right): a JSON
// array of objects, or JSON lines. Throws ChainError naming the file and line.
nlohmann::json ReadRecordsFile(const std::string& path);

// Publishes and waits for the broker's acknowledgement of every store's job. Answers the job
// id (the same for every store). Throws ChainError.
std::string PushJob(const HqConfig& config, const PushRequest& request);

// A stores file: one store id a line ('#' starts a comment).
std::vector<std::string> ReadStoresFile(const std::string& path);
// --stores: the file of that name when there is one, else store ids separated by commas.
std::vector<std::string> ReadStoresArgument(const std::string& argument);

}  // namespace kalto::chain
