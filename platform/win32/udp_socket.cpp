#include "platform/udp_socket.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>

#include "platform/socket_address.hpp"
#include "platform/win32/error_text.hpp"

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace kalto {
namespace {

std::string WsaText(const char* what) {
    return std::string(what) + ": " + SystemErrorText(static_cast<unsigned long>(WSAGetLastError()));
}

struct WinsockUser {
    WinsockUser() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockUser() { WSACleanup(); }
};

// The static is built on the first call and destroyed at program exit, so WSAStartup runs once
// however many sockets or lookups follow.
void EnsureWinsock() { static WinsockUser user; }

SOCKET AsSocket(intptr_t h) { return static_cast<SOCKET>(h); }
// INVALID_SOCKET has all bits set, so it becomes -1 here; 0 would not do as the empty mark.
constexpr intptr_t NoSocket = static_cast<intptr_t>(INVALID_SOCKET);

}  // namespace

void EnsureSocketsReady() { EnsureWinsock(); }

UdpSocket::UdpSocket() : handle(NoSocket) { EnsureWinsock(); }
UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::IsOpen() const { return handle != NoSocket; }

void UdpSocket::Open() {
    if (IsOpen()) return;
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) throw SocketError(WsaText("socket"));
    // A "port unreachable" answer must not fail the next receive: a host with no scale listening
    // then behaves as a silent scale, as on other systems.
    BOOL reportReset = FALSE;
    DWORD returned = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &reportReset, sizeof reportReset, nullptr, 0, &returned, nullptr, nullptr);
    // A receive never blocks: the wait decides when to read, and a datagram it saw may be gone.
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    // Stored last, so IsOpen turns true only once the options have been applied.
    handle = static_cast<intptr_t>(s);
}

void UdpSocket::Bind(const Endpoint& local) {
    Close();
    Open();
    const sockaddr_in sa = ToSockaddr(local);
    if (::bind(AsSocket(handle), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        const int32_t os = LastOsErrorNumber();
        const std::string text = WsaText(("bind " + FormatEndpoint(local)).c_str());
        Close();
        throw SocketError(text, os);
    }
}

void UdpSocket::Close() {
    if (IsOpen()) ::closesocket(AsSocket(handle));
    handle = NoSocket;
    // Without this reset, a reopened socket would still report the port of the old one.
    localKnown = Endpoint{};
}

void UdpSocket::SendTo(const Endpoint& to, std::span<const uint8_t> bytes) {
    Open();
    const sockaddr_in sa = ToSockaddr(to);
    const int n = ::sendto(AsSocket(handle), reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0,
                           reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (n == SOCKET_ERROR) throw SocketError(WsaText("sendto"));
}

void UdpSocket::Connect(const Endpoint& peer) {
    if (!IsOpen()) throw SocketError("socket not open", 0);
    const sockaddr_in sa = ToSockaddr(peer);
    if (::connect(AsSocket(handle), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        throw SocketError(WsaText(("connect " + FormatEndpoint(peer)).c_str()));
    }
    localKnown = Endpoint{};  // the system may pick another local address toward this peer
}

void UdpSocket::Send(std::span<const uint8_t> bytes) {
    if (!IsOpen()) throw SocketError("socket not open", 0);
    // A "port unreachable" of an earlier datagram may stand as the next call's error (where
    // SIO_UDP_CONNRESET is not honoured): that call is made again, once.
    for (int tries = 0;; ++tries) {
        const int n = ::send(AsSocket(handle), reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0);
        if (n != SOCKET_ERROR) return;
        const int err = WSAGetLastError();
        if (tries > 0 || (err != WSAECONNRESET && err != WSAECONNREFUSED)) throw SocketError(WsaText("send"));
    }
}

int32_t UdpSocket::Discard() {
    if (!IsOpen()) return 0;
    int32_t dropped = 0;
    char byte = 0;
    for (;;) {
        // The socket does not block (see Open); a datagram longer than the byte goes whole.
        const int n = ::recv(AsSocket(handle), &byte, 1, 0);
        if (n != SOCKET_ERROR) {
            ++dropped;
            continue;
        }
        const int err = WSAGetLastError();
        if (err == WSAEMSGSIZE) {
            ++dropped;
            continue;
        }
        if (err == WSAECONNRESET || err == WSAECONNREFUSED) continue;
        return dropped;
    }
}

void UdpSocket::MoveToNewPort(const Endpoint& peer) {
    // A socket keeps its port here for as long as it lives: a new one.
    Close();
    Open();
    Connect(peer);
    (void)Discard();
}

bool UdpSocket::WaitReadable(int32_t timeoutMs, const WakeSignal* wake, UdpSocket* /*standby*/) {
    // No standby to look at: a move here makes a new socket, emptied at once.
    if (!IsOpen()) throw SocketError("socket not open", 0);
    // The socket and the wake signal's loopback socket in one select(): an abort from another
    // thread ends it at once.
    const SOCKET wakeSocket = wake ? static_cast<SOCKET>(wake->SocketNative()) : INVALID_SOCKET;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(AsSocket(handle), &set);
    if (wakeSocket != INVALID_SOCKET) FD_SET(wakeSocket, &set);
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int rc = ::select(0, &set, nullptr, nullptr, &tv);
    if (rc == SOCKET_ERROR) throw SocketError(WsaText("select"));
    return rc > 0 && FD_ISSET(AsSocket(handle), &set);
}

// Folds "nothing there" into 0, the same result as an empty datagram; callers that must tell them
// apart use TryReceive.
int32_t UdpSocket::Receive(std::span<uint8_t> buffer, Endpoint& from) { return TryReceive(buffer, from).value_or(0); }

std::optional<int32_t> UdpSocket::TryReceive(std::span<uint8_t> buffer, Endpoint& from) {
    sockaddr_in sa{};
    int len = sizeof sa;
    const int n = ::recvfrom(AsSocket(handle), reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0,
                             reinterpret_cast<sockaddr*>(&sa), &len);
    if (n == SOCKET_ERROR) {
        const int err = WSAGetLastError();
        if (err == WSAEMSGSIZE) return -1;
        if (err == WSAECONNRESET || err == WSAEWOULDBLOCK) return std::nullopt;
        throw SocketError(WsaText("recvfrom"));
    }
    from = FromSockaddr(sa);
    return n;
}

std::optional<int32_t> UdpSocket::AwaitDatagram(std::span<uint8_t> buffer, Endpoint& from, int32_t timeoutMs) {
    // The socket does not block (see Open): the wait, then the receive.
    if (!WaitReadable(timeoutMs)) return std::nullopt;
    return TryReceive(buffer, from);
}

Endpoint UdpSocket::LocalEndpoint() const {
    if (localKnown.port != 0) return localKnown;
    sockaddr_in sa{};
    int len = sizeof sa;
    if (!IsOpen() || ::getsockname(AsSocket(handle), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Endpoint{};
    const Endpoint e = FromSockaddr(sa);
    if (e.port != 0) localKnown = e;
    return e;
}

}  // namespace kalto
