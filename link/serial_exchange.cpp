// The serial channel: 7-bit packets over the port, the reply wait, the retry loops and the
// login's search over the five speeds.
#include <algorithm>

#include "link/baud_table.hpp"
#include "link/corvo_comm.hpp"
#include "link/packet.hpp"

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

int32_t SpeedOf(TBaudRate rate) { return BaudTable[static_cast<std::size_t>(rate) % BaudTable.size()]; }

}  // namespace

void TCorvoComm::WritePacket(std::span<const uint8_t> bytes) {
    SendDone = false;
    // Bytes left over from an earlier reply must never be taken as this one's.
    comm1.DiscardInput();
    (void)comm1.Write(bytes);
    ObserveSerial(WireDirection::ToScale, bytes);
    if (TraceOn) {
        Trace(">>>>>>Send data<<<<<<<<");
        TracePacketDump(bytes);
        Trace("");
    }
}

int32_t TCorvoComm::WaitReply(int32_t interval) {
    ResetReceive();
    // The time-out counts from the moment the packet has left the port.
    if (!SendDone) {
        const int64_t allowance = SendAllowanceMs(PacketSize, comm1.Speed());
        const PortWait sent = comm1.WaitSent(MonotonicMs() + allowance, Aborted);
        if (sent == PortWait::Aborted || Aborted) return OutcomeAborted;
        if (sent == PortWait::TimedOut) return OutcomeNoReply;
        SendDone = true;
    }
    TimedOut = 0;
    const int64_t deadline = MonotonicMs() + std::max(interval, 0);
    std::array<uint8_t, ReadChunkSize> chunk;
    while (RxState <= 0) {
        const PortWait w = comm1.WaitReadable(deadline, Aborted);
        // A message handler may have let the link go (and closed the port) during the wait.
        if (w == PortWait::Aborted || Aborted) return OutcomeAborted;
        // A line that hung up answers nothing more: the exchange gives up at once.
        if (w == PortWait::Failed) {
            Aborted = true;
            return OutcomeAborted;
        }
        if (w == PortWait::TimedOut) {
            TimedOut = -1;
            break;
        }
        const std::size_t n = comm1.Read(chunk);
        if (n > 0) {
            ObserveSerial(WireDirection::FromScale, std::span<const uint8_t>(chunk).first(n));
            StoreReceived(std::span<const uint8_t>(chunk).first(n));
        }
    }
    if (TimedOut != 0) return BroadCast ? OutcomeAcknowledged : OutcomeNoReply;
    return OutcomeFromFirstByte();
}

bool TCorvoComm::SerialSendUntilAcknowledged(int32_t lastAttempt, bool speedSearch) {
    for (int32_t attempt = 0;; ++attempt) {
        // Encoded again every time: received bytes overwrite PacketArea.
        EncodePacket(frameArea, packetArea);
        if (attempt > 0) TraceRetry(attempt);
        if (speedSearch) comm1.SetSpeed(BaudTable[static_cast<std::size_t>(attempt) % BaudTable.size()]);
        WritePacket(std::span<const uint8_t>(packetArea).first(PacketSize));
        const int32_t r = WaitReply(RetryInterval);
        lastOutcome = Aborted ? OutcomeAborted : r;
        // An acknowledgement of the last permitted transmission counts as well.
        if (r == OutcomeAcknowledged && !Aborted) {
            if (speedSearch) comm1.SetSpeed(SpeedOf(baudRate));
            return true;
        }
        if (Aborted || StopRequested() || attempt >= lastAttempt) {
            Aborted = true;
            return false;
        }
    }
}

bool TCorvoComm::SerialBroadcastOnce() {
    // One transmission; silence counts as success, only a negative outcome fails.
    EncodePacket(frameArea, packetArea);
    WritePacket(std::span<const uint8_t>(packetArea).first(PacketSize));
    lastOutcome = WaitReply(BroadCastInterval);
    if (lastOutcome < 0) {
        Aborted = true;
        return false;
    }
    return true;
}

bool TCorvoComm::SerialTransmitFrame(int32_t) {
    // The trace holds the last exchange only, as on UDP.
    traceLines.clear();
    return BroadCast ? SerialBroadcastOnce() : SerialSendUntilAcknowledged(retryCount, false);
}

bool TCorvoComm::SerialRequestExchange(const ReplyRule& rule) {
    traceLines.clear();
    for (int32_t attempt = 0;; ++attempt) {
        SumError = false;
        if (attempt > 0) TraceRetry(attempt);
        std::copy_n(requestArea.begin(), FrameSize, frameArea.begin());
        EncodePacket(frameArea, packetArea);
        WritePacket(std::span<const uint8_t>(packetArea).first(PacketSize));
        const int32_t r = WaitReply(RetryInterval);
        lastOutcome = Aborted ? OutcomeAborted : r;
        if (r == OutcomeData && !Aborted) {
            SumError = DecodePacket(packetArea, frameArea);
            // A packet that answers another request is no reply to this one: sent again.
            if (!SumError && Answers(rule, frameArea, FrameSize)) return true;
        }
        if (Aborted || StopRequested() || attempt >= retryCount) {
            Aborted = true;
            return false;
        }
    }
}

bool TCorvoComm::SerialLogin() {
    traceLines.clear();
    if (!BroadCast) return SerialSendUntilAcknowledged(SpeedSearchLastAttempt, true);
    comm1.SetSpeed(SpeedOf(baudRate));
    if (!SerialBroadcastOnce()) return false;
    BroadcastCount = 0;
    return true;
}

}  // namespace kalto
