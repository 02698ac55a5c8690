#pragma once
// Ways the simulated scale misbehaves on purpose, for tests of the driver's retries and limits.
#include <cstdint>
#include <optional>

#include "platform/udp_socket.hpp"

namespace kalto::sim {

struct Faults {
    bool silent = false;              // never answers
    bool refuseAll = false;           // answers every frame with 0x55
    bool ackForData = false;          // answers data requests with a lone 0x02
    bool dataForAck = false;          // answers commands with a data frame instead of 0x02
    int32_t dropFirst = 0;            // ignores the first N frames it receives
    double dropRate = 0.0;            // ignores this share of frames at random (seeded)
    uint32_t seed = 1;
    int32_t replyLength = -1;         // data replies cut (or zero-padded) to this many bytes
    int32_t delayMs = 0;              // waits before every reply
    int32_t delayEvery = 0;           // with delayMs: delay only every Nth reply (0: all)
    bool replyFromElsewhere = false;  // replies come from another socket (another port)
    std::optional<Endpoint> replyFromAddress;  // replies come from this local address instead
};

}  // namespace kalto::sim
