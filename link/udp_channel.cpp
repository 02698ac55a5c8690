// The UDP channel: a frame is the whole payload of one datagram; the reply is one datagram.
#include "link/udp_channel.hpp"

#include <algorithm>

#include "platform/system.hpp"

namespace kalto {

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

void UdpChannel::Observe(WireDirection direction, const Endpoint& at, std::span<const uint8_t> bytes) {
    if (wire) wire->Observe({WireChannel::Udp, direction, bytes, current.LocalEndpoint(), at, 0});
}

void UdpChannel::Begin(const ExchangeTarget& target) {
    targetHost = target.host;
    targetPort = target.port;
    wire = target.wire;
    // A reply to an earlier exchange must never be taken as this one's: a port of its own.
    scaleAt = ScaleEndpoint(targetHost, targetPort);
    current = TakeSocket(scaleAt);
}

LineEvent UdpChannel::Send(std::span<const uint8_t> datagram, int32_t attempt, const WaitWatch&) {
    if (attempt > 0) {
        const Endpoint moved = ScaleEndpoint(targetHost, targetPort);
        if (moved != scaleAt) Aim(current, moved);
        scaleAt = moved;
    }
    current.Send(datagram);
    Observe(WireDirection::ToScale, scaleAt, datagram);
    if (attempt == 0) PrepareNext(scaleAt);
    return LineEvent::Done;
}

LineEvent UdpChannel::Await(int64_t deadlineMs, const WaitWatch& watch) {
    const int64_t left = deadlineMs - MonotonicMs();
    if (watch.Stopped()) return LineEvent::Stopped;
    if (left <= 0 || !current.WaitReadable(static_cast<int32_t>(left), &watch.wake, &next))
        return watch.Stopped() ? LineEvent::Stopped : LineEvent::TimedOut;
    return LineEvent::Done;
}

Arrival UdpChannel::Take() {
    buffer.fill(0);
    Endpoint from;
    const int32_t n = current.Receive(buffer, from);
    const auto bytes = std::span<const uint8_t>(buffer).first(static_cast<std::size_t>(std::max(n, 0)));
    if (n > 0) Observe(WireDirection::FromScale, from, bytes);
    if (n <= 0 || from != scaleAt) return {LineEvent::Passed, {}, {}};
    return {LineEvent::Done, bytes, buffer};
}

void UdpChannel::End(bool completed) {
    // The last exchange's socket is kept (for the captures' local address) and serves the one
    // after next; one that failed is closed with the exchange.
    if (completed) {
        last = std::move(current);
    } else {
        current.Close();
    }
}

}  // namespace kalto
