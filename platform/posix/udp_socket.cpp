#include "platform/udp_socket.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/socket_address.hpp"
#include "platform/system.hpp"
#include "platform/posix/errno_text.hpp"

namespace kalto {

void EnsureSocketsReady() {}

UdpSocket::UdpSocket() : handle(-1) {}
UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::IsOpen() const { return handle >= 0; }

void UdpSocket::Open() {
    if (IsOpen()) return;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw SocketError(ErrnoText("socket"));
    handle = fd;
}

void UdpSocket::Bind(const Endpoint& local) {
    Close();
    Open();
    // No SO_REUSEADDR: for UDP it lets a second socket bind the same address and take its
    // datagrams; a bound address stays one listener's.
    const sockaddr_in sa = ToSockaddr(local);
    if (::bind(static_cast<int>(handle), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        const int32_t os = LastOsErrorNumber();
        const std::string text = ErrnoText("bind " + FormatEndpoint(local));
        Close();
        throw SocketError(text, os);
    }
}

void UdpSocket::Close() {
    if (IsOpen()) ::close(static_cast<int>(handle));
    handle = -1;
    // Both remembered values describe the old descriptor. A stale time-out would make
    // AwaitDatagram skip setsockopt on the next socket, which starts with none and would block.
    localKnown = Endpoint{};
    awaitTimeoutMs = -1;
}

void UdpSocket::SendTo(const Endpoint& to, std::span<const uint8_t> bytes) {
    Open();
    const sockaddr_in sa = ToSockaddr(to);
    const ssize_t n = ::sendto(static_cast<int>(handle), bytes.data(), bytes.size(), 0,
                               reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (n < 0) throw SocketError(ErrnoText("sendto"));
}

void UdpSocket::Connect(const Endpoint& peer) {
    if (!IsOpen()) throw SocketError("socket not open", 0);
    const sockaddr_in sa = ToSockaddr(peer);
    if (::connect(static_cast<int>(handle), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        throw SocketError(ErrnoText("connect " + FormatEndpoint(peer)));
    }
    localKnown = Endpoint{};  // the system may pick another local address toward this peer
}

void UdpSocket::Send(std::span<const uint8_t> bytes) {
    if (!IsOpen()) throw SocketError("socket not open", 0);
    // A connected socket keeps the "port unreachable" of an earlier datagram as a pending error,
    // which the next call reports and clears: that call is made again, once.
    for (int tries = 0;; ++tries) {
        const ssize_t n = ::send(static_cast<int>(handle), bytes.data(), bytes.size(), 0);
        if (n >= 0) return;
        if (tries > 0 || (errno != ECONNREFUSED && errno != EINTR)) throw SocketError(ErrnoText("send"));
    }
}

int32_t UdpSocket::Discard() {
    if (!IsOpen()) return 0;
    int32_t dropped = 0;
    uint8_t byte = 0;
    for (;;) {
        // MSG_TRUNC: the whole datagram goes, whatever its size.
        const ssize_t n = ::recv(static_cast<int>(handle), &byte, 1, MSG_DONTWAIT | MSG_TRUNC);
        if (n >= 0) {
            ++dropped;
            continue;
        }
        // A pending "port unreachable" is reported in place of a datagram; the rest may follow.
        if (errno == ECONNREFUSED || errno == EINTR) continue;
        return dropped;
    }
}

void UdpSocket::MoveToNewPort(const Endpoint& peer) {
    const uint16_t old = IsOpen() ? LocalEndpoint().port : 0;
    if (IsOpen()) {
        // Dissolving the connection of a socket whose port the system picked gives that port up
        // (Linux); the next connection takes a new one.
        sockaddr none{};
        none.sa_family = AF_UNSPEC;
        (void)::connect(static_cast<int>(handle), &none, sizeof none);
        Connect(peer);
        if (LocalEndpoint().port != old) {
            (void)Discard();
            return;
        }
        Close();  // a system that keeps the port: a new socket
    }
    Open();
    Connect(peer);
    (void)Discard();
}

bool UdpSocket::WaitReadable(int32_t timeoutMs, const WakeSignal* wake) {
    if (!IsOpen()) throw SocketError("socket not open", 0);
    // The socket and the wake signal in one poll(): an abort from another thread ends it at once.
    pollfd p[2] = {{static_cast<int>(handle), POLLIN, 0}, {wake ? static_cast<int>(wake->Native()) : -1, POLLIN, 0}};
    const nfds_t count = wake && wake->Native() >= 0 ? 2 : 1;
    const int64_t deadline = MonotonicMs() + std::max(timeoutMs, 0);
    for (;;) {
        const int64_t left = std::max<int64_t>(deadline - MonotonicMs(), 0);
        const int rc = ::poll(p, count, static_cast<int>(left));
        if (rc > 0) return p[0].revents != 0;
        if (rc == 0) return false;
        if (errno != EINTR) throw SocketError(ErrnoText("poll"));
    }
}

namespace {

// One recvfrom with MSG_TRUNC, which reports a datagram's real size so that one that did not fit
// is recognised: its size (-1 when it did not fit), or nothing when none came (none waiting, a
// time-out, or a port-unreachable report).
std::optional<int32_t> ReceiveOne(int fd, std::span<uint8_t> buffer, Endpoint& from, int flags) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_TRUNC | flags, reinterpret_cast<sockaddr*>(&sa), &len);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNREFUSED || errno == EINTR) return std::nullopt;
        throw SocketError(ErrnoText("recvfrom"));
    }
    from = FromSockaddr(sa);
    if (static_cast<std::size_t>(n) > buffer.size()) return -1;
    return static_cast<int32_t>(n);
}

}  // namespace

// An empty datagram and no datagram both come out as 0 here; callers that must tell them apart use
// TryReceive.
int32_t UdpSocket::Receive(std::span<uint8_t> buffer, Endpoint& from) { return TryReceive(buffer, from).value_or(0); }

std::optional<int32_t> UdpSocket::TryReceive(std::span<uint8_t> buffer, Endpoint& from) {
    // MSG_DONTWAIT: a receive never blocks; a datagram the wait saw may be gone by now.
    return ReceiveOne(static_cast<int>(handle), buffer, from, MSG_DONTWAIT);
}

std::optional<int32_t> UdpSocket::AwaitDatagram(std::span<uint8_t> buffer, Endpoint& from, int32_t timeoutMs) {
    if (!IsOpen()) throw SocketError("socket not open", 0);
    const int32_t wait = std::max(timeoutMs, 1);  // a time-out of 0 would wait for ever
    if (wait != awaitTimeoutMs) {
        const timeval tv{wait / 1000, (wait % 1000) * 1000};
        if (::setsockopt(static_cast<int>(handle), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
            throw SocketError(ErrnoText("setsockopt"));
        }
        awaitTimeoutMs = wait;
    }
    return ReceiveOne(static_cast<int>(handle), buffer, from, 0);
}

Endpoint UdpSocket::LocalEndpoint() const {
    if (localKnown.port != 0) return localKnown;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (!IsOpen() || ::getsockname(static_cast<int>(handle), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Endpoint{};
    const Endpoint e = FromSockaddr(sa);
    if (e.port != 0) localKnown = e;
    return e;
}

}  // namespace kalto
