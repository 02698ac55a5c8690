#pragma once
// The store agent's configuration file (JSON; relative file names are taken from its folder):
//   { "store": "S001",
//     "broker": { ...see broker_config.hpp; "user" defaults to the store id... },
//     "jobKeyFile": "job.key",          the store's HMAC key for jobs (one line)
//     "outbox": "outbox.db",            the SQLite outbox
//     "salesEverySeconds": 900,         0: sales only when a job asks
//     "statusEverySeconds": 60,         how often the scales are checked and the status sent
//     "receiptWaitSeconds": 600,        a sent batch without the head office's receipt goes
//                                       out again after this (doubling up to 8 times that)
//     "deltaSampleBlocks": 16,          item-memory blocks read back before a delta push
//     "scales": [ {"name": "deli1", "target": "udp:192.168.1.50", "options": "retries=3"} ] }
#include <string>
#include <vector>

#include "tools/chain/broker_config.hpp"
#include "tools/chain/scale_port.hpp"

namespace kalto::chain {

struct AgentConfig {
    std::string store;
    BrokerConfig broker;
    std::string jobKeyFile;
    std::string outboxPath;
    int salesEverySeconds = 900;
    int statusEverySeconds = 60;
    int receiptWaitSeconds = 600;
    int deltaSampleBlocks = 16;  // item-memory blocks read back before a delta push (3 to 5120)
    std::vector<ScaleEntry> scales;
};

// Throws ChainError naming what is wrong.
AgentConfig ReadAgentConfig(const std::string& path);

}  // namespace kalto::chain
