#pragma once
// The simulated scale: its memory, its answers to frames, a log of every frame received, and
// the faults it is told to inject. Transport-independent: the UDP server (and the serial
// server) hand it frames and send back its replies.
#include <cstdint>
#include <mutex>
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
    uint16_t Argument() const {
        return bytes.size() < 3 ? 0 : static_cast<uint16_t>(bytes[1] | (bytes[2] << 8));
    }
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

    std::vector<ReceivedFrame> Received();  // a copy of the log
    std::size_t ReceivedCount();
    void ClearReceived();

    // Whether the next received frame is to be dropped (dropFirst, dropRate).
    bool ShouldDrop();
    // Whether this reply is to be delayed, and by how long.
    int32_t NextDelayMs();

    // How often the faults struck so far: frames dropped, replies delayed.
    struct FaultCounts {
        int32_t dropped = 0;
        int32_t delayed = 0;
    };
    FaultCounts Injected();

    static constexpr uint32_t DefaultSimLoginCode = 1234;

private:
    std::mutex mutex;
    Dispatcher dispatcher;
    std::vector<ReceivedFrame> log;
    std::mt19937 random;
    uint32_t seededWith = 0;
    int32_t framesSeen = 0;
    int32_t repliesSent = 0;
    FaultCounts injected;
};

}  // namespace kalto::sim
