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

int32_t SerialChannel::WaitReply(int32_t interval, const RetryPolicy& policy, ExchangeContext& core, bool skipData) {
    core.ResetReceive();
    bool& aborted = core.aborted;
    // The time-out counts from the moment the packet has left the port.
    if (packetInFlight) {
        const int64_t allowance = SendAllowanceMs(PacketSize, port.Speed());
        const PortWait sent = port.WaitSent(MonotonicMs() + allowance, aborted);
        if (sent == PortWait::Aborted || aborted) return OutcomeAborted;
        if (sent == PortWait::TimedOut) return OutcomeNoReply;
        packetInFlight = false;
    }
    bool timedOut = false;
    bool passedOverData = false;
    bool tailDue = false;  // a passed-over packet's tail byte may follow it
    const int64_t deadline = MonotonicMs() + std::max(interval, 0);
    std::array<uint8_t, ReadChunkSize> chunk;
    while (!core.receive.Complete()) {
        const PortWait w = port.WaitReadable(deadline, aborted);
        // A message handler may have let the link go (and closed the port) during the wait.
        if (w == PortWait::Aborted || aborted) return OutcomeAborted;
        // A line that hung up answers nothing more: the exchange gives up at once.
        if (w == PortWait::Failed) {
            aborted = true;
            return OutcomeAborted;
        }
        if (w == PortWait::TimedOut) {
            timedOut = true;
            break;
        }
        const std::size_t n = port.Read(chunk);
        if (n == 0) continue;
        const std::span<const uint8_t> got = std::span<const uint8_t>(chunk).first(n);
        Observe(core, WireDirection::FromScale, got);
        if (!skipData) {
            core.receive.Store(got);
            continue;
        }
        // Byte by byte, so an acknowledgement right behind a passed-over packet still counts. A
        // data reply is whole at 301 bytes; its tail byte (the 302nd) is dropped, never taken as
        // the first byte of the next reply (which would swallow the acknowledgement behind it).
        for (std::size_t i = 0; i < n && !core.receive.Complete(); ++i) {
            const bool tail = tailDue && got[i] == PacketTail;
            tailDue = false;
            if (tail) continue;
            core.receive.Store(got.subspan(i, 1));
            if (core.receive.Complete() && core.receive.Outcome() == OutcomeData) {
                core.receive.Reset();
                passedOverData = true;
                tailDue = true;
            }
        }
    }
    if (timedOut && passedOverData) return OutcomeData;  // the scale answered, but not this
    if (timedOut) return policy.broadcast ? OutcomeAcknowledged : OutcomeNoReply;
    return core.receive.Outcome();
}

int32_t SerialChannel::SendUntilAcknowledged(int32_t lastAttempt, bool speedSearch, const RetryPolicy& policy,
                                             ExchangeContext& core) {
    for (int32_t attempt = 0;; ++attempt) {
        // Encoded again every time: received bytes overwrite the packet area.
        EncodePacket(core.frame, core.packet);
        if (attempt > 0) core.trace.Retry(attempt);
        if (speedSearch) port.SetSpeed(BaudTable[static_cast<std::size_t>(attempt) % BaudTable.size()]);
        WritePacket(std::span<const uint8_t>(core.packet).first(PacketSize), core);
        const int32_t r = WaitReply(policy.intervalMs, policy, core, true);
        const int32_t outcome = core.aborted ? OutcomeAborted : r;
        // An acknowledgement of the last permitted transmission counts as well.
        if (outcome == OutcomeAcknowledged) {
            if (speedSearch) {
                foundSpeed = port.Speed();
                port.SetSpeed(policy.workSpeed);
            }
            return OutcomeAcknowledged;
        }
        if (core.aborted || core.Stopped() || attempt >= lastAttempt) {
            core.aborted = true;
            return outcome;
        }
    }
}

int32_t SerialChannel::BroadcastOnce(const RetryPolicy& policy, ExchangeContext& core) {
    EncodePacket(core.frame, core.packet);
    WritePacket(std::span<const uint8_t>(core.packet).first(PacketSize), core);
    const int32_t r = WaitReply(policy.broadcastIntervalMs, policy, core);
    if (r < 0) core.aborted = true;
    return r;
}

int32_t SerialChannel::Request(const RetryPolicy& policy, ExchangeContext& core) {
    for (int32_t attempt = 0;; ++attempt) {
        if (attempt > 0) core.trace.Retry(attempt);
        std::copy_n(core.request.begin(), FrameSize, core.frame.begin());
        EncodePacket(core.frame, core.packet);
        WritePacket(std::span<const uint8_t>(core.packet).first(PacketSize), core);
        const int32_t r = WaitReply(policy.intervalMs, policy, core);
        int32_t outcome = core.aborted ? OutcomeAborted : r;
        if (outcome == OutcomeData) {
            const bool sumError = DecodePacket(core.packet, core.frame);
            // A packet that answers another request is no reply to this one: sent again.
            static const ReplyRule anyReply;
            const ReplyRule& rule = core.rule != nullptr ? *core.rule : anyReply;
            if (!sumError && Answers(rule, core.request, core.frame, FrameSize)) return OutcomeData;
            core.heardNoAnswer = true;
            outcome = OutcomeNoReply;
        }
        if (core.aborted || core.Stopped() || attempt >= policy.retryCount) {
            core.aborted = true;
            return outcome;
        }
    }
}

int32_t SerialChannel::Exchange(ExchangeKind kind, std::span<const uint8_t>, const RetryPolicy& policy,
                                ExchangeContext& core) {
    switch (kind) {
        case ExchangeKind::Request:
            return Request(policy, core);
        case ExchangeKind::Login:
            if (!policy.broadcast) return SendUntilAcknowledged(SpeedSearchLastAttempt, true, policy, core);
            port.SetSpeed(policy.workSpeed);
            return BroadcastOnce(policy, core);
        case ExchangeKind::Command:
            break;
    }
    return policy.broadcast ? BroadcastOnce(policy, core) : SendUntilAcknowledged(policy.retryCount, false, policy, core);
}

}  // namespace kalto
