// The UDP channel: a frame is the whole payload of one datagram; the reply is one datagram.
#include <algorithm>

#include "link/corvo_comm.hpp"

namespace kalto {

constexpr int32_t GiveUpPauseMs = 10;
constexpr char SendExceptionNotice[] = "Send exception";

bool TCorvoComm::AwaitAnswer(const Endpoint& scale, const ReplyRule* rule, int64_t deadlineMs, int32_t& result) {
    // A datagram that is no answer (another sender's, one too long to take, a data reply that
    // falls short of the rule) is dropped, and the attempt waits on for the rest of its time.
    std::array<uint8_t, MaxReceive> buffer;
    for (;;) {
        const int64_t left = deadlineMs - MonotonicMs();
        if (left <= 0 || !udp1.WaitReadable(static_cast<int32_t>(left))) {
            if (TraceOn) Trace("udp1.Binding.Readable=false");
            return false;
        }
        if (TraceOn) Trace("udp1.Binding.Readable=true");
        buffer.fill(0);
        Endpoint from;
        const int32_t n = udp1.Receive(buffer, from);
        if (TraceOn) Trace("udp1.Binding.Recv-ok");
        if (n > 0) ObserveDatagram(WireDirection::FromScale, from, std::span(buffer).first(static_cast<std::size_t>(n)));
        if (n <= 0 || from.address != scale.address) continue;
        const auto reply = std::span<const uint8_t>(buffer).first(static_cast<std::size_t>(n));
        const bool control = reply[0] == ReplyAck || reply[0] == ReplyRefuse;
        if (rule != nullptr && !control && !Answers(*rule, buffer, reply.size())) {
            heardNoAnswer = true;
            continue;
        }
        ResetReceive();
        StoreReceived(reply);
        result = OutcomeFromFirstByte();
        return true;
    }
}

int32_t TCorvoComm::UdpExchange(const WorkArea& frame, int32_t length, const ReplyRule* rule) {
    int32_t result = OutcomeAborted;
    int32_t aRetryCnt = 0;
    heardNoAnswer = false;
    const std::string host = Host;
    const int32_t port = Port;
    Aborted = false;
    traceLines.clear();
    // No byte of an earlier reply may stand beyond the end of this one's datagram.
    packetArea.fill(0);
    const auto datagram = std::span(frame).first(static_cast<std::size_t>(std::clamp<int32_t>(length, 0, WorkAreaSize)));
    try {
        // A late reply to an earlier exchange must never be taken as this one's.
        if (udp1.IsOpen()) {
            std::array<uint8_t, MaxReceive> stale;
            Endpoint from;
            while (udp1.WaitReadable(0)) {
                const int32_t n = udp1.Receive(stale, from);
                if (n > 0) ObserveDatagram(WireDirection::FromScale, from, std::span(stale).first(static_cast<std::size_t>(n)));
            }
        }
        while (!Aborted && !StopRequested()) {
            if (TraceOn) Trace("ARetryCnt=" + std::to_string(aRetryCnt) + ",FRetryCount=" + std::to_string(retryCount));
            if (aRetryCnt > retryCount) {
                PauseMs(GiveUpPauseMs);
                if (TraceOn) Trace("ARetryCnt>FRetryCount");
                result = OutcomeNoReply;
                break;
            }
            if (TraceOn) {
                Trace(">>>>>>Send data<<<<<<<< ARetryCnt=" + std::to_string(aRetryCnt));
                TraceDump(datagram, true);
                Trace("");
                Trace("Udp1.SendBuffer-before ARetryCnt=" + std::to_string(aRetryCnt));
            }
            // Resolved at every send: a scale's name may move to another address.
            const Endpoint scale = ResolveHost(host, port);
            udp1.SendTo(scale, datagram);
            ObserveDatagram(WireDirection::ToScale, scale, datagram);
            if (AwaitAnswer(scale, rule, MonotonicMs() + std::max(RetryInterval, 0), result)) break;
            if (!Aborted) ++aRetryCnt;
            PumpMessages();
        }
    } catch (const SocketError& e) {
        if (TraceOn) Trace(std::string("E.message=") + e.what());
        Notice(SendExceptionNotice);
        Aborted = true;
        lastOutcome = OutcomeAborted;
        if (TraceOn) SaveTrace();
        throw;
    }
    // Every copy of a retried frame may still be answered, after this exchange is over. Those
    // answers must never be taken for the next exchange's: the next one sends from a fresh
    // socket, whose port the late answers do not reach.
    if (aRetryCnt > 0) udp1.Close();
    if (TraceOn) SaveTrace();
    // Data replies came but none was the answer: the scale spoke, though not to this request.
    lastOutcome = result == OutcomeNoReply && heardNoAnswer ? OutcomeData : result;
    return result;
}

}  // namespace kalto
