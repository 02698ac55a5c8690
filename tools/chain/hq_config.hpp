#pragma once
// The head office's configuration file (JSON; relative file names from its folder):
//   { "broker": { ...see broker_config.hpp; "user": "hq"... },
//     "stores": [ {"id": "S001", "jobKeyFile": "keys/S001.key"}, ... ] }
#include <string>
#include <vector>

#include "tools/chain/broker_config.hpp"

namespace kalto::chain {

struct HqStore {
    std::string id;
    std::string jobKeyFile;
};

struct HqConfig {
    BrokerConfig broker;
    std::vector<HqStore> stores;
    const HqStore* Find(const std::string& id) const;
};

// Throws ChainError.
HqConfig ReadHqConfig(const std::string& path);

}  // namespace kalto::chain
