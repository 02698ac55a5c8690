#pragma once
// Ways the simulated scale misbehaves on purpose, for tests of the driver's retries and limits.
#include <cstdint>
#include <optional>

#include "platform/udp_socket.hpp"

namespace kalto::sim {

// Which data replies a fault strikes, counted from 0 in the order the scale gives them: all of
// them, or only the replies to one command.
struct ReplyWindow {
    int32_t first = 0;     // the first one struck
    int32_t count = -1;    // how many from there on (-1: all)
    int32_t command = -1;  // count only the replies to this command (-1: every command)
    bool Contains(int32_t index) const { return index >= first && (count < 0 || index - first < count); }
};

struct Faults {
    bool silent = false;      // never answers
    bool refuseAll = false;   // answers every frame with 0x55
    bool ackForData = false;  // answers data requests with a lone 0x02
    bool dataForAck = false;  // answers commands with a data frame instead of 0x02
    int32_t dropFirst = 0;    // ignores the first N frames it receives
    double dropRate = 0.0;    // ignores this share of frames at random (seeded)
    uint32_t seed = 1;
    int32_t replyLength = -1;     // data replies cut (or zero-padded) to this many bytes
    ReplyWindow cut;              // which data replies replyLength strikes
    bool replayPrevious = false;  // a copy of an earlier data reply goes out ahead of each one
    ReplyWindow replayed;         // which data replies replayPrevious strikes
    int32_t replayDepth = 1;      // which earlier one: 1 the data reply just before, 2 the one before that, ...
    // While a reply is held back (delayMs), another sender's junk datagram every junkEveryMs
    // reaches the host (0: none), from junkFrom (unset: the scale's own address, another port).
    int32_t junkEveryMs = 0;
    std::optional<Endpoint> junkFrom;
    int32_t delayMs = 0;              // waits before every reply
    int32_t delayEvery = 0;           // with delayMs: delay only every Nth reply (0: all)
    bool replyFromElsewhere = false;  // replies come from another socket (another port)
    // The network's faults (UDP). Every reply goes out again this many ms after the first copy,
    // to where that one went (a duplicating network; -1: none).
    int32_t duplicateAfterMs = -1;
    // Ahead of each data reply struck, the data reply last sent for the same command and
    // argument goes out again to the host address and port it went to then: a datagram of an
    // earlier exchange arriving late.
    bool replayStale = false;
    ReplyWindow staleReplayed;
    std::optional<Endpoint> replyFromAddress;  // replies come from this local address instead
};

}  // namespace kalto::sim
