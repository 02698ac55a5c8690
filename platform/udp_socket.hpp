#pragma once
// A UDP socket for one scale link: send a datagram to an endpoint, wait until
// readable with a time-out, receive one datagram with its sender's address.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/os_error.hpp"

#include "platform/wake_signal.hpp"

namespace kalto {

// A failure of the socket itself: name resolution, send or receive. The exchange that catches it
// reports it; it never leaves the library.
class SocketError : public std::runtime_error {
public:
    // os: the system's error number behind it (taken when it is thrown), 0 when none.
    explicit SocketError(const std::string& what, int32_t os = LastOsErrorNumber())
        : std::runtime_error(what), osError(os) {}
    int32_t osError;
};

// An IPv4 address and port in host byte order.
struct Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;
    bool operator==(const Endpoint&) const = default;
};

// A dotted address read as it stands (no resolver asked); nothing for anything else.
std::optional<Endpoint> NumericEndpoint(const std::string& host, int32_t port);
// Resolves a dotted address or host name; throws SocketError when it cannot.
Endpoint ResolveHost(const std::string& host, int32_t port);
// The system's resolver alone (ResolveHost asks it for what is no dotted address).
Endpoint ResolveHostName(const std::string& host, int32_t port);
// "a.b.c.d:port".
std::string FormatEndpoint(const Endpoint& endpoint);
// The local address the system sends from toward an address (nothing is sent); 0 when unknown.
// A socket that was never bound reports 0.0.0.0 as its own address; captures show this one.
uint32_t SourceAddressToward(uint32_t address);

class UdpSocket {
public:
    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    // A socket moves to another owner (another thread may close it); the one moved from is closed.
    UdpSocket(UdpSocket&& other) noexcept : UdpSocket() { Swap(other); }
    UdpSocket& operator=(UdpSocket&& other) noexcept {
        UdpSocket taken(std::move(other));
        Swap(taken);
        return *this;  // what this held closes with `taken`
    }
    void Swap(UdpSocket& other) noexcept {
        std::swap(handle, other.handle);
        std::swap(localKnown, other.localKnown);
        std::swap(awaitTimeoutMs, other.awaitTimeoutMs);
        std::swap(unemptied, other.unemptied);
    }

    bool IsOpen() const;
    // Opens an unbound socket (the system picks the local port) unless one is open.
    void Open();
    // Binds a new socket to a local address, for a scale side that listens.
    void Bind(const Endpoint& local);
    void Close();

    // Sends one datagram; opens the socket first when needed. Throws SocketError.
    void SendTo(const Endpoint& to, std::span<const uint8_t> bytes);
    // Fixes the one peer of an open socket: it sends there (Send) and the system passes over
    // every datagram from any other address or port. Again with another peer to move it.
    // Throws SocketError.
    void Connect(const Endpoint& peer);
    // Sends one datagram to the peer of Connect. A "port unreachable" report left over from an
    // earlier datagram does not fail it. Throws SocketError.
    void Send(std::span<const uint8_t> bytes);
    // Reads and drops every datagram waiting on the socket, without blocking; how many.
    int32_t Discard();
    // Gives up the socket's port and connects it to `peer` from a new one the system picks (a
    // new socket where the system keeps a socket's port), emptied of what came before. What is
    // sent to the old port afterwards reaches nobody here. Where the socket keeps its queue
    // through the move, the emptying waits for the socket's next wait or receive, or for a wait
    // of another socket that watches this one as its standby. Throws SocketError.
    void MoveToNewPort(const Endpoint& peer);
    // Waits until a datagram can be read or timeoutMs has passed, or at once when wake (may be
    // null) is raised (then false unless a datagram is there too). A standby (may be null) moved
    // to a new port and not yet emptied is looked at in the same wait: found empty, it needs no
    // emptying any more; holding what came before its move, it is emptied and the wait goes on.
    // Throws SocketError.
    bool WaitReadable(int32_t timeoutMs, const WakeSignal* wake = nullptr, UdpSocket* standby = nullptr);
    // Receives one datagram into buffer without blocking (0 when none is waiting: a datagram that
    // WaitReadable saw may have been read by then). Returns its size, or -1 when it did not fit (the datagram
    // is lost). Throws SocketError on any other failure.
    int32_t Receive(std::span<uint8_t> buffer, Endpoint& from);
    // The same, telling an empty datagram (0) from none waiting (nothing). Throws SocketError.
    std::optional<int32_t> TryReceive(std::span<uint8_t> buffer, Endpoint& from);
    // Waits for one datagram and receives it, in one call where the system has one: for a
    // listener's idle loop, whose wait may end up to the system's timer granularity later than
    // timeoutMs (no exchange's retry interval is timed this way). Its size (-1 when it did not
    // fit, the datagram lost), or nothing when none came. Throws SocketError.
    std::optional<int32_t> AwaitDatagram(std::span<uint8_t> buffer, Endpoint& from, int32_t timeoutMs);
    // The socket's own address and port (0.0.0.0 when it was never bound); known once the first
    // datagram went out, and remembered until the socket closes.
    Endpoint LocalEndpoint() const;

private:
    intptr_t handle;
    mutable Endpoint localKnown{};
    int32_t awaitTimeoutMs = -1;  // the receive time-out AwaitDatagram last set on this socket
    bool unemptied = false;       // moved to a new port, what came before may still wait
    // Empties the socket once after a move (see MoveToNewPort).
    void EmptyAfterMove() {
        if (unemptied) (void)Discard();
    }
};

}  // namespace kalto
