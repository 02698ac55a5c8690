#pragma once
// The scale side of the serial line: a pseudo-terminal pair whose slave path a host opens as its
// port. The scale listens at one speed and answers only while the line runs at that speed (as a
// real scale hears only noise otherwise); after acknowledging a login it moves to the speed the
// login frame asks for.
#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "link/wire_observer.hpp"
#include "platform/pseudo_terminal.hpp"
#include "sim/scale_sim.hpp"

namespace kalto::sim {

// Ways the serial side misbehaves on purpose (besides the scale's own faults).
struct SerialFaults {
    int32_t wrongSumReplies = 0;  // this many data replies go out with one bit wrong (-1: all)
    double wrongSumRate = 0.0;    // this share of data replies, at random, go out with one bit wrong
    uint32_t wrongSumSeed = 1;
    std::vector<std::size_t> chunks;      // replies written in chunks of these sizes, the rest at once
    int32_t chunkGapMs = 30;              // pause between two chunks
    int32_t packetLength = -1;            // data reply packets cut to this many bytes
    std::size_t burstLength = 0;          // data replies padded with filler to this many bytes
    std::vector<uint8_t> controlTrailer;  // bytes sent right after an acknowledgement or refusal
    std::vector<uint8_t> leadingBytes;    // bytes sent right before every reply (the rest of an earlier one)
    bool hangUpOnFrame = false;           // the line hangs up (master closed) at the next frame heard
    // Line noise: these bytes every noiseEveryMs (0: none), whatever the scale does.
    std::vector<uint8_t> noise;
    int32_t noiseEveryMs = 0;
    // A pseudo-terminal moves bytes at once: with this, every reply waits for the line time, at
    // the line's speed (10 bits a byte), of the packet heard and of its own bytes, so a host
    // sees the exchange take as long as on a real line.
    bool lineTime = false;
};

// One packet that arrived from the host, and at which speed the line ran then.
struct SerialArrival {
    int64_t atMs = 0;
    int32_t lineSpeed = 0;
    bool heard = false;  // at the scale's speed, with a good sum
    uint8_t command = 0;
    uint16_t argument = 0;
};

class SerialServer {
public:
    explicit SerialServer(ScaleSim& scale, int32_t listenSpeed = 9600);
    ~SerialServer();
    SerialServer(const SerialServer&) = delete;
    SerialServer& operator=(const SerialServer&) = delete;

    void Start();
    void Stop();
    const std::string& PortPath() const { return line.SlavePath(); }
    int32_t LineSpeed() const { return line.LineSpeed(); }

    int32_t ListenSpeed();
    void SetListenSpeed(int32_t baud);
    void SetFaults(SerialFaults faults);
    std::vector<SerialArrival> Arrivals();
    std::vector<int32_t> ArrivalSpeeds();
    // Data replies sent with a bit wrong so far (by either fault).
    int32_t WrongSumRepliesSent();
    void ClearArrivals();
    // Every byte received and sent is shown to this observer (a capture); set before Start.
    void SetWireObserver(std::shared_ptr<WireObserver> observer) { wire = std::move(observer); }

private:
    void Serve();
    // Sends the line noise when it is due; the wait until the next noise (IdleWait when none).
    int32_t NoiseDue(int64_t& nextNoiseMs);
    void OnPacket(std::span<const uint8_t> packet);
    std::vector<uint8_t> WireBytes(const Reply& reply);
    void Send(std::span<const uint8_t> bytes, const SerialFaults& faults);
    void Observe(WireDirection direction, std::span<const uint8_t> bytes);

    ScaleSim& scale;
    PseudoTerminal line;
    std::mutex mutex;  // listenSpeed, faults, arrivals
    int32_t listenSpeed;
    SerialFaults faults;
    std::vector<SerialArrival> arrivals;
    std::mt19937 wrongSumRandom;
    uint32_t wrongSumSeededWith = 0;
    int32_t wrongSumSent = 0;
    std::atomic<bool> stopping{false};
    std::thread worker;
    std::shared_ptr<WireObserver> wire;
};

}  // namespace kalto::sim
