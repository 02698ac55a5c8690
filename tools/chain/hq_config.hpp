#pragma once
// The head office's configuration file (JSON; relative file names from its folder):
//   { "broker": { ...see broker_config.hpp; "user": "hq"... },
//     "stores": [ {"id": "S001", "jobKeyFile": "keys/S001.key", "scales": ["deli1", "deli2"],
//                  "timeZone": "Europe/Berlin", "fullPushEveryDays": 7}, ... ],
//     "fullPushEveryDays": 7 (the stores' default: an items job goes out as a full push when the
//                             store's last full one is older; 0: full pushes only on demand),
//     "maxBatchBytes": 16777216,
//     "salesDatabase": "sales.db" (the default) or "postgresql://host/db?passfile=...",
//     "registry": "hq.db" (the default: the head office's jobs and audit log, SQLite) }
// "scales" declares the store's scales: the collector takes sales batches of those only.
#include <string>
#include <vector>

#include "tools/chain/broker_config.hpp"

namespace kalto::chain {

struct HqStore {
    std::string id;
    std::string jobKeyFile;
    std::vector<std::string> scales;
    std::string timeZone;       // "Europe/Berlin": the store's wall clock for not-before times (empty: the head office's)
    int fullPushEveryDays = 7;  // an items job is a full push when the store's last was longer ago; 0: only on demand
};

struct HqConfig {
    BrokerConfig broker;
    std::vector<HqStore> stores;
    std::size_t maxBatchBytes = 16u << 20;
    std::string salesDatabase;  // a file path (resolved) or a postgresql:// URL
    std::string registry;       // a file path (resolved)
    const HqStore* Find(const std::string& id) const;
};

// Throws ChainError.
HqConfig ReadHqConfig(const std::string& path);

}  // namespace kalto::chain
