// The UDP channel: a frame is the whole payload of one datagram; the reply is one datagram.
#include "link/udp_channel.hpp"

#include <algorithm>
#include <array>

#include "platform/system.hpp"

namespace kalto {

constexpr int32_t GiveUpPauseMs = 10;
constexpr char SendExceptionNotice[] = "Send exception";

Endpoint UdpChannel::ScaleEndpoint(const std::string& host, int32_t port) {
    if (numeric && host == numericHost && port == numericPort) return *numeric;
    numeric = NumericEndpoint(host, port);
    numericHost = host;
    numericPort = port;
    return numeric ? *numeric : ResolveHost(host, port);
}

void UdpChannel::Observe(const ExchangeContext& core, WireDirection direction, const Endpoint& scale,
                         std::span<const uint8_t> bytes) {
    if (core.wire) core.wire->Observe({WireChannel::Udp, direction, bytes, socket.LocalEndpoint(), scale, 0});
}

bool UdpChannel::AwaitAnswer(const Endpoint& scale, int64_t deadlineMs, ExchangeContext& core, int32_t& result) {
    // A datagram that is no answer (another sender's, one too long to take, a data reply that
    // falls short of the rule) is dropped, and the attempt waits on for the rest of its time.
    LinkTrace& trace = core.trace;
    std::array<uint8_t, MaxReceive> buffer;
    for (;;) {
        const int64_t left = deadlineMs - MonotonicMs();
        if (left <= 0 || core.Stopped() || !socket.WaitReadable(static_cast<int32_t>(left), &core.wake)) {
            if (trace.On()) trace.Line("udp1.Binding.Readable=false");
            return false;
        }
        if (trace.On()) trace.Line("udp1.Binding.Readable=true");
        buffer.fill(0);
        Endpoint from;
        const int32_t n = socket.Receive(buffer, from);
        if (trace.On()) trace.Line("udp1.Binding.Recv-ok");
        if (n > 0) Observe(core, WireDirection::FromScale, from, std::span(buffer).first(static_cast<std::size_t>(n)));
        // Only the scale's own address and port answer: under wine, and wherever several
        // programs share a host, another port of the scale's address is another program.
        if (n <= 0 || from != scale) continue;
        const auto reply = std::span<const uint8_t>(buffer).first(static_cast<std::size_t>(n));
        const bool control = reply[0] == ReplyAck || reply[0] == ReplyRefuse;
        if (core.rule != nullptr && !control && !Answers(*core.rule, core.request, buffer, reply.size())) {
            core.heardNoAnswer = true;
            continue;
        }
        core.ResetReceive();
        core.receive.Store(reply);
        result = core.receive.Outcome();
        return true;
    }
}

int32_t UdpChannel::Exchange(ExchangeKind kind, std::span<const uint8_t> datagram, const RetryPolicy& policy,
                             ExchangeContext& core) {
    LinkTrace& trace = core.trace;
    int32_t result = OutcomeAborted;
    int32_t aRetryCnt = 0;
    const std::string host = core.host;
    const int32_t port = core.port;
    core.aborted = false;
    // No byte of an earlier reply may stand beyond the end of this one's datagram.
    core.packet.fill(0);
    try {
        // A reply to an earlier exchange must never be taken as this one's: a port of its own.
        supply.Return(std::move(socket));
        socket = supply.Take();
        while (!core.aborted && !core.Stopped()) {
            if (trace.On()) trace.Line("ARetryCnt=" + std::to_string(aRetryCnt) + ",FRetryCount=" + std::to_string(policy.retryCount));
            if (aRetryCnt > policy.retryCount) {
                PauseMs(GiveUpPauseMs);
                if (trace.On()) trace.Line("ARetryCnt>FRetryCount");
                result = OutcomeNoReply;
                break;
            }
            if (trace.On()) {
                trace.Line(">>>>>>Send data<<<<<<<< ARetryCnt=" + std::to_string(aRetryCnt));
                trace.Dump(datagram, true);
                trace.Line("");
                trace.Line("Udp1.SendBuffer-before ARetryCnt=" + std::to_string(aRetryCnt));
            }
            const Endpoint scale = ScaleEndpoint(host, port);
            socket.SendTo(scale, datagram);
            Observe(core, WireDirection::ToScale, scale, datagram);
            if (AwaitAnswer(scale, MonotonicMs() + std::max(policy.intervalMs, 0), core, result)) break;
            if (!core.aborted) ++aRetryCnt;
            PumpMessages();
        }
    } catch (const SocketError& e) {
        if (trace.On()) trace.Line(std::string("E.message=") + e.what());
        core.Notice(SendExceptionNotice);
        core.aborted = true;
        if (trace.On()) trace.Save();
        throw;
    }
    if (trace.On()) trace.Save();
    // A request's answer is the reply frame, as the serial channel leaves it.
    if (kind == ExchangeKind::Request && result == OutcomeData) std::copy_n(core.packet.begin(), FrameSize, core.frame.begin());
    return result;
}

}  // namespace kalto
