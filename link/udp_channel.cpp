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

bool UdpChannel::Recent(uint16_t port) const {
    return std::find(recentPorts.begin(), recentPorts.end(), port) != recentPorts.end();
}

void UdpChannel::Aim(UdpSocket& socket, const Endpoint& scale) {
    socket.Connect(scale);
    // Connected first, then emptied: what a stranger sent before the connection goes as well.
    (void)socket.Discard();
}

void UdpChannel::MoveToFreshPort(UdpSocket& socket, const Endpoint& scale) {
    // A few tries: the system picks ports at random, and one of the recent ones is rare.
    constexpr int Tries = 8;
    for (int i = 0;; ++i) {
        socket.MoveToNewPort(scale);
        const uint16_t port = socket.LocalEndpoint().port;
        if (Recent(port) && i + 1 < Tries) continue;
        recentPorts[recentAt] = port;
        recentAt = (recentAt + 1) % RecentPortCount;
        return;
    }
}

UdpSocket UdpChannel::TakeSocket(const Endpoint& scale) {
    UdpSocket s = std::move(next);
    if (!s.IsOpen()) {
        MoveToFreshPort(s, scale);
    } else if (nextAim != scale) {
        Aim(s, scale);
    }
    return s;
}

void UdpChannel::PrepareNext(const Endpoint& scale) {
    if (next.IsOpen()) return;
    // The last exchange's socket serves the next one, on a new port.
    next = std::move(last);
    try {
        MoveToFreshPort(next, scale);
        nextAim = scale;
    } catch (const SocketError&) {
        next.Close();  // the next exchange makes its own and hears why
    }
}

void UdpChannel::Observe(const UdpSocket& socket, const ExchangeContext& core, WireDirection direction,
                         const Endpoint& scale, std::span<const uint8_t> bytes) {
    if (core.wire) core.wire->Observe({WireChannel::Udp, direction, bytes, socket.LocalEndpoint(), scale, 0});
}

bool UdpChannel::AwaitAnswer(UdpSocket& socket, const Endpoint& scale, int64_t deadlineMs, ExchangeContext& core,
                             Outcome& result) {
    // A datagram that is no answer (another sender's, one too long to take, a data reply that
    // falls short of the rule) is dropped, and the attempt waits on for the rest of its time.
    LinkTrace& trace = core.trace;
    std::array<uint8_t, MaxReceive> buffer;
    for (;;) {
        const int64_t left = deadlineMs - MonotonicMs();
        if (left <= 0 || core.Stopped() || !socket.WaitReadable(static_cast<int32_t>(left), &core.wake, &next)) {
            if (trace.On()) trace.Line("udp1.Binding.Readable=false");
            return false;
        }
        if (trace.On()) trace.Line("udp1.Binding.Readable=true");
        buffer.fill(0);
        Endpoint from;
        const int32_t n = socket.Receive(buffer, from);
        if (trace.On()) trace.Line("udp1.Binding.Recv-ok");
        if (n > 0)
            Observe(socket, core, WireDirection::FromScale, from, std::span(buffer).first(static_cast<std::size_t>(n)));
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

Outcome UdpChannel::Exchange(ExchangeKind kind, std::span<const uint8_t> datagram, const RetryPolicy& policy,
                             ExchangeContext& core) {
    LinkTrace& trace = core.trace;
    Outcome result = Outcome::Aborted;
    int32_t aRetryCnt = 0;
    const std::string host = core.host;
    const int32_t port = core.port;
    core.aborted = false;
    // No byte of an earlier reply may stand beyond the end of this one's datagram.
    core.packet.fill(0);
    try {
        // A reply to an earlier exchange must never be taken as this one's: a port of its own.
        Endpoint scale = ScaleEndpoint(host, port);
        UdpSocket socket = TakeSocket(scale);
        while (!core.aborted && !core.Stopped()) {
            if (trace.On())
                trace.Line("ARetryCnt=" + std::to_string(aRetryCnt) + ",FRetryCount=" + std::to_string(policy.retryCount));
            if (aRetryCnt > policy.retryCount) {
                PauseMs(GiveUpPauseMs);
                if (trace.On()) trace.Line("ARetryCnt>FRetryCount");
                result = Outcome::NoReply;
                break;
            }
            if (trace.On()) {
                trace.Line(">>>>>>Send data<<<<<<<< ARetryCnt=" + std::to_string(aRetryCnt));
                trace.Dump(datagram, true);
                trace.Line("");
                trace.Line("Udp1.SendBuffer-before ARetryCnt=" + std::to_string(aRetryCnt));
            }
            // A name is resolved again at every further attempt (it may move to another address).
            if (aRetryCnt > 0) {
                const Endpoint moved = ScaleEndpoint(host, port);
                if (moved != scale) Aim(socket, moved);
                scale = moved;
            }
            socket.Send(datagram);
            Observe(socket, core, WireDirection::ToScale, scale, datagram);
            if (aRetryCnt == 0) PrepareNext(scale);
            if (AwaitAnswer(socket, scale, MonotonicMs() + std::max(policy.intervalMs, 0), core, result)) break;
            if (!core.aborted) ++aRetryCnt;
            PumpMessages();
        }
        last = std::move(socket);
    } catch (const SocketError& e) {
        if (trace.On()) trace.Line(std::string("E.message=") + e.what());
        core.Notice(SendExceptionNotice);
        core.aborted = true;
        if (trace.On()) trace.Save();
        throw;
    }
    if (trace.On()) trace.Save();
    // A request's answer is the reply frame, as the serial channel leaves it.
    if (kind == ExchangeKind::Request && result == Outcome::Data)
        std::copy_n(core.packet.begin(), FrameSize, core.frame.begin());
    return result;
}

}  // namespace kalto
