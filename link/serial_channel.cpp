// The serial channel: 7-bit packets over the port, the reply wait, the retry loops and the
// login's search over the five speeds.
#include "link/serial_channel.hpp"

#include <algorithm>
#include <array>

#include "link/baud_table.hpp"
#include "link/packet.hpp"
#include "platform/system.hpp"

namespace kalto {
namespace {

constexpr int32_t SpeedSearchLastAttempt = 9;  // ten transmissions, twice round the five speeds
constexpr int64_t BitsPerByte = 10;            // start, 8 data, stop
constexpr int64_t SendSlackMs = 1000;
constexpr std::size_t ReadChunkSize = SerialPort::ReadCapacity;

// How long writing out may take before the attempt is given up: four times the line time of the
// bytes (XOFF pauses, slow adapters) and a second. A stalled port never holds the caller.
int64_t SendAllowanceMs(std::size_t bytes, int32_t baud) {
    const int64_t lineMs = static_cast<int64_t>(bytes) * BitsPerByte * 1000 / std::max(baud, 1);
    return 4 * lineMs + SendSlackMs;
}

// How long the line must be quiet before a byte can begin a reply again after noise: three
// byte times, at least 5 ms (a reply follows the scale's reading of a whole packet).
int64_t QuietLineMs(int32_t baud) { return std::max<int64_t>(5, 3 * BitsPerByte * 1000 / std::max(baud, 1)); }

}  // namespace

void SerialChannel::Observe(const ExchangeContext& core, WireDirection direction, std::span<const uint8_t> bytes) {
    if (core.wire) core.wire->Observe({WireChannel::Serial, direction, bytes, {}, {}, port.Speed()});
}

void SerialChannel::WritePacket(std::span<const uint8_t> bytes, ExchangeContext& core) {
    packetInFlight = true;
    // Bytes left over from an earlier reply must never be taken as this one's.
    port.DiscardInput();
    (void)port.Write(bytes);
    Observe(core, WireDirection::ToScale, bytes);
    if (core.trace.On()) {
        core.trace.Line(">>>>>>Send data<<<<<<<<");
        core.trace.PacketDump(bytes);
        core.trace.Line("");
    }
}

// A reply begins with an acknowledgement, a refusal or a packet's start byte, and only where a
// reception can begin: the first byte of the wait, the first behind a whole reply or a packet's
// end marker (and its tail byte), or the first after a quiet line. Line noise (any other byte
// there) holds off a reply until the line has been quiet or a packet's end has passed, so a 0x02
// inside noise is no acknowledgement. The rest of an earlier reply (the tail byte behind a
// packet's 301, the last bytes of a packet broken off by the discard before a send, a whole late
// packet) ends with the end marker or is the tail, so the reply behind it is still taken. Inside
// a packet, a start byte breaks the packet off and begins a reply of its own (none of the three
// occurs inside a packet).
void SerialChannel::TakeByte(uint8_t byte, ReceiveStore& receive) {
    const bool begins = byte == ReplyAck || byte == ReplyRefuse || byte == PacketStart;
    if (receive.State() == ReceiveState::Partial) {
        if (begins) receive.Reset();
        receive.Store(std::span<const uint8_t>(&byte, 1));
        return;
    }
    if (begins && receptionCanStart) {
        receive.Store(std::span<const uint8_t>(&byte, 1));
        return;
    }
    if (byte == PacketEnd) {
        receptionCanStart = true;
    } else if (byte != PacketTail) {
        receptionCanStart = false;
    }
}

Outcome SerialChannel::WaitReply(int32_t interval, const RetryPolicy& policy, ExchangeContext& core, Awaited awaited) {
    core.ResetReceive();
    bool& aborted = core.aborted;
    // The time-out counts from the moment the packet has left the port.
    if (packetInFlight) {
        const int64_t allowance = SendAllowanceMs(PacketSize, port.Speed());
        const PortWait sent = port.WaitSent(MonotonicMs() + allowance, aborted, &core.wake);
        if (sent == PortWait::Aborted || aborted) return Outcome::Aborted;
        // A line that hung up takes nothing more: the channel failed, not the scale.
        if (sent == PortWait::Failed) {
            aborted = true;
            return Outcome::Aborted;
        }
        if (sent == PortWait::TimedOut) return Outcome::NoReply;
        packetInFlight = false;
    }
    bool passedOverData = false;
    receptionCanStart = true;
    int64_t lastByteMs = MonotonicMs();
    const int64_t quietMs = QuietLineMs(port.Speed());
    const int64_t deadline = MonotonicMs() + std::max(interval, 0);
    std::array<uint8_t, ReadChunkSize> chunk;
    for (;;) {
        const PortWait w = port.WaitReadable(deadline, aborted, &core.wake);
        // A message handler may have let the link go (and closed the port) during the wait.
        if (w == PortWait::Aborted || aborted) return Outcome::Aborted;
        // A line that hung up answers nothing more: the exchange gives up at once.
        if (w == PortWait::Failed) {
            aborted = true;
            return Outcome::Aborted;
        }
        if (w == PortWait::TimedOut) break;
        const std::size_t n = port.Read(chunk);
        if (n == 0) continue;
        const int64_t now = MonotonicMs();
        if (now - lastByteMs >= quietMs) receptionCanStart = true;
        lastByteMs = now;
        Observe(core, WireDirection::FromScale, std::span<const uint8_t>(chunk).first(n));
        // Byte by byte: a reply may begin anywhere in a chunk, right behind a passed-over one.
        for (std::size_t i = 0; i < n; ++i) {
            TakeByte(chunk[i], core.receive);
            if (!core.receive.Complete()) continue;
            const Outcome outcome = core.receive.Outcome();
            if (outcome != Outcome::Data || awaited == Awaited::Any) return outcome;
            if (awaited == Awaited::Answer) {
                const bool sumError = DecodePacket(core.packet, core.frame);
                static const ReplyRule anyReply;
                const ReplyRule& rule = core.rule != nullptr ? *core.rule : anyReply;
                if (!sumError && Answers(rule, core.request, core.frame, FrameSize)) return Outcome::Data;
                core.heardNoAnswer = true;
                // A garbled packet will not come again by itself: the request is sent again.
                if (sumError) return Outcome::NoReply;
            }
            // Another request's answer (waiting for an answer) or any data packet (waiting for an
            // acknowledgement): passed over, the wait goes on for the rest of the attempt.
            passedOverData = true;
            core.receive.Reset();
            receptionCanStart = true;
        }
    }
    if (awaited == Awaited::Acknowledgement && passedOverData)
        return Outcome::UnexpectedData;  // the scale answered, but not this
    return policy.broadcast ? Outcome::Acknowledged : Outcome::NoReply;
}

Outcome SerialChannel::SendUntilAcknowledged(int32_t lastAttempt, bool speedSearch, const RetryPolicy& policy,
                                             ExchangeContext& core) {
    for (int32_t attempt = 0;; ++attempt) {
        // Encoded again every time: received bytes overwrite the packet area.
        EncodePacket(core.frame, core.packet);
        if (attempt > 0) core.trace.Retry(attempt);
        if (speedSearch) port.SetSpeed(BaudTable[static_cast<std::size_t>(attempt) % BaudTable.size()]);
        WritePacket(std::span<const uint8_t>(core.packet).first(PacketSize), core);
        const Outcome r = WaitReply(policy.intervalMs, policy, core, Awaited::Acknowledgement);
        const Outcome outcome = core.aborted ? Outcome::Aborted : r;
        // An acknowledgement of the last permitted transmission counts as well.
        if (outcome == Outcome::Acknowledged) {
            if (speedSearch) {
                foundSpeed = port.Speed();
                port.SetSpeed(policy.workSpeed);
            }
            return Outcome::Acknowledged;
        }
        if (core.aborted || core.Stopped() || attempt >= lastAttempt) {
            core.aborted = true;
            return outcome;
        }
    }
}

Outcome SerialChannel::BroadcastOnce(const RetryPolicy& policy, ExchangeContext& core) {
    EncodePacket(core.frame, core.packet);
    WritePacket(std::span<const uint8_t>(core.packet).first(PacketSize), core);
    const Outcome r = WaitReply(policy.broadcastIntervalMs, policy, core, Awaited::Any);
    if (!Ok(r)) core.aborted = true;
    return r;
}

Outcome SerialChannel::Request(const RetryPolicy& policy, ExchangeContext& core) {
    for (int32_t attempt = 0;; ++attempt) {
        if (attempt > 0) core.trace.Retry(attempt);
        std::copy_n(core.request.begin(), FrameSize, core.frame.begin());
        EncodePacket(core.frame, core.packet);
        WritePacket(std::span<const uint8_t>(core.packet).first(PacketSize), core);
        const Outcome r = WaitReply(policy.intervalMs, policy, core, Awaited::Answer);
        const Outcome outcome = core.aborted ? Outcome::Aborted : r;
        if (outcome == Outcome::Data) return Outcome::Data;
        if (core.aborted || core.Stopped() || attempt >= policy.retryCount) {
            core.aborted = true;
            return outcome;
        }
    }
}

Outcome SerialChannel::Exchange(ExchangeKind kind, std::span<const uint8_t>, const RetryPolicy& policy, ExchangeContext& core) {
    switch (kind) {
        case ExchangeKind::Request: return Request(policy, core);
        case ExchangeKind::Login:
            if (!policy.broadcast) return SendUntilAcknowledged(SpeedSearchLastAttempt, true, policy, core);
            port.SetSpeed(policy.workSpeed);
            return BroadcastOnce(policy, core);
        case ExchangeKind::Command: break;
    }
    return policy.broadcast ? BroadcastOnce(policy, core) : SendUntilAcknowledged(policy.retryCount, false, policy, core);
}

}  // namespace kalto
