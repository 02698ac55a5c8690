#pragma once
// The serial channel: each frame spread over a 7-bit packet (link/packet.hpp), written to the
// port; the reply gathered from the chunks that arrive, until it is complete or the attempt's
// time is up; a login searches the five speeds for the scale.
#include <string>

#include "link/channel.hpp"
#include "platform/serial_port.hpp"

namespace kalto {

class SerialChannel final : public Channel {
public:
    void Open(const std::string& name) override { port.Open(name); }
    void Close() override { port.Close(); }
    void SetSpeed(int32_t baud) override { port.SetSpeed(baud); }
    int32_t Speed() const override { return port.Speed(); }
    int32_t LastOsError() const override { return port.LastOsError(); }
    // The speed the scale acknowledged the last speed search at (0 before one).
    int32_t FoundSpeed() const { return foundSpeed; }
    Outcome Exchange(ExchangeKind kind, std::span<const uint8_t> frame, const RetryPolicy& policy,
                     ExchangeContext& core) override;

private:
    void WritePacket(std::span<const uint8_t> bytes, ExchangeContext& core);
    // Shows bytes to the context's wire observer, when one is set, with the line's speed.
    void Observe(const ExchangeContext& core, WireDirection direction, std::span<const uint8_t> bytes);
    // What a wait takes for its reply; what it passes over, it waits on after for the rest of
    // the interval.
    enum class Awaited : uint8_t {
        Any,              // the first whole reply (a broadcast's)
        Acknowledgement,  // a data packet (a late answer to an earlier request) is passed over
        Answer,           // a data packet that answers the request (its rule); another request's
                          // answer is passed over, a wrong sum ends the attempt
    };
    Outcome WaitReply(int32_t interval, const RetryPolicy& policy, ExchangeContext& core, Awaited awaited);
    // Takes one received byte into the store, where a reply can begin (see the definition).
    void TakeByte(uint8_t byte, ReceiveStore& receive);
    // Sends the frame area until acknowledged, at most lastAttempt + 1 times; the speed search of
    // the login sets the port's speed for each attempt.
    Outcome SendUntilAcknowledged(int32_t lastAttempt, bool speedSearch, const RetryPolicy& policy, ExchangeContext& core);
    // One transmission; silence counts as success, only a negative outcome fails.
    Outcome BroadcastOnce(const RetryPolicy& policy, ExchangeContext& core);
    // Sends the request until a data packet with a good sum answers it; a packet that answers
    // another request does not end the attempt (its own answer may be right behind it).
    Outcome Request(const RetryPolicy& policy, ExchangeContext& core);

    SerialPort port;
    // The packet written last has not yet been seen leaving the port.
    bool packetInFlight = false;
    int32_t foundSpeed = 0;
    // Whether a reply can begin at the next byte: at the start of a wait, behind a whole reply or
    // a packet's end, after a quiet line; not inside line noise.
    bool receptionCanStart = true;
};

}  // namespace kalto
