#pragma once
// The simulated scale: its memory, its answers to frames, the recent history of the frames
// received (a ring of a set size, so a simulator runs for days) with counters, and the faults
// it is told to inject. Transport-independent: the UDP server (and the serial
// server) hand it frames and send back its replies.
#include <array>
#include <deque>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sim/dispatcher.hpp"
#include "sim/faults.hpp"
#include "sim/scale_memory.hpp"

namespace kalto::sim {

struct ReceivedFrame {
    int64_t atMs = 0;  // monotonic milliseconds
    std::vector<uint8_t> bytes;
    Endpoint from;
    uint8_t Command() const { return bytes.empty() ? 0 : bytes[0]; }
    uint16_t Argument() const { return bytes.size() < 3 ? 0 : static_cast<uint16_t>(bytes[1] | (bytes[2] << 8)); }
};

class ScaleSim {
public:
    ScaleSim();

    // The answer to one received frame (faults that change the reply's kind applied). Every
    // frame is logged, also one that a fault drops before the scale sees it.
    Reply Answer(std::span<const uint8_t> bytes, const Endpoint& from);
    void LogDropped(std::span<const uint8_t> bytes, const Endpoint& from);

    // Protects memory, faults and the log; hold it while inspecting or changing them from a test.
    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex); }

    ScaleMemory memory;
    Faults faults;
    uint32_t loginCode = DefaultSimLoginCode;
    bool loggedIn = false;
    int32_t loginSpeedCode = -1;  // speed code of the last accepted login

    // Adds a handler ahead of the stores' own (tests teach the scale a command this way).
    void On(uint8_t command, int32_t argument, Handler handler) { dispatcher.First(command, argument, std::move(handler)); }

    // The most recent frames received, oldest first (at most HistoryLimit()).
    std::vector<ReceivedFrame> Received();
    // Every frame received since the last ClearReceived, also those the history let go.
    std::size_t ReceivedCount();
    void ClearReceived();
    // How many recent frames the history keeps (at least 1).
    void SetHistoryLimit(std::size_t frames);
    std::size_t HistoryLimit();
    static constexpr std::size_t DefaultHistoryLimit = 16384;

    // Whether the next received frame is to be dropped (dropFirst, dropRate).
    bool ShouldDrop();
    // Whether this reply is to be delayed, and by how long.
    int32_t NextDelayMs();

    // How often the faults struck so far: frames dropped, replies delayed, cut, replayed.
    struct FaultCounts {
        int32_t dropped = 0;
        int32_t delayed = 0;
        int32_t cut = 0;
        int32_t replayed = 0;
        int32_t duplicated = 0;     // replies sent twice by the network (duplicateAfterMs)
        int32_t staleReplayed = 0;  // earlier exchanges' replies sent again (replayStale)
    };
    FaultCounts Injected();

    // How one data reply goes out by the faults (each server calls this once per data reply):
    // a copy of the previous data reply to send first, and the length to cut it to (-1: whole).
    struct DataReplyPlan {
        std::optional<Reply> replayFirst;
        int32_t length = -1;
    };
    DataReplyPlan PlanDataReply(const Reply& reply);
    // Whether the network sends an earlier exchange's reply to this one's command and argument
    // ahead of it (replayStale; its window counts the data replies that have such an earlier
    // one); counted when it does.
    bool StrikeStaleReplay(const Reply& reply);
    // The delay of the network's second copy of a reply (-1: none); counted when there is one.
    int32_t DuplicateDelayMs();

    static constexpr uint32_t DefaultSimLoginCode = 1234;

private:
    std::mutex mutex;
    Dispatcher dispatcher;
    void Record(std::span<const uint8_t> bytes, const Endpoint& from);  // with the mutex held
    std::vector<ReceivedFrame> Ordered() const;                         // with the mutex held
    std::vector<ReceivedFrame> history;                                 // a ring once full; oldest is the slot written next
    std::size_t oldest = 0;
    std::size_t historyLimit = DefaultHistoryLimit;
    std::size_t receivedCount = 0;
    std::mt19937 random;
    uint32_t seededWith = 0;
    int32_t framesSeen = 0;
    int32_t repliesSent = 0;
    int32_t dataReplies = 0;
    std::array<int32_t, 256> dataRepliesTo{};  // per command
    int32_t staleCandidates = 0;
    std::array<int32_t, 256> staleCandidatesTo{};
    std::deque<Reply> recentDataReplies;  // newest last, as many as replayDepth reaches
    FaultCounts injected;
};

}  // namespace kalto::sim
