/*
 * Keeps one wake-up in two forms, an event for handle waits and a loopback UDP socket for socket
 * waits. Raise sets the event and queues a byte on the socket; Clear undoes both, and Raised looks
 * at the event alone. Each form is checked before use, so one still works when the other could not
 * be created.
 */
#include "platform/wake_signal.hpp"

#include <winsock2.h>
#include <windows.h>

namespace kalto {
namespace {

SOCKET Sock(intptr_t s) { return static_cast<SOCKET>(s); }

// A non-blocking UDP socket on 127.0.0.1 that a raise sends one byte to itself on; a socket
// wait selects it beside its own socket.
intptr_t LoopbackSocket() {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return static_cast<intptr_t>(INVALID_SOCKET);
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return static_cast<intptr_t>(INVALID_SOCKET);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    // The port stays 0, so bind picks a free one; Raise asks getsockname for it each time.
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    u_long nonBlocking = 1;
    if (::bind(s, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 || ::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        ::closesocket(s);
        return static_cast<intptr_t>(INVALID_SOCKET);
    }
    return static_cast<intptr_t>(s);
}

}  // namespace

// The event is manual-reset and stays set until Clear. Both handle members hold the same event,
// which is why the destructor closes only one.
WakeSignal::WakeSignal()
    : readable(reinterpret_cast<intptr_t>(::CreateEventW(nullptr, TRUE, FALSE, nullptr))),
      writable(readable),
      socket(LoopbackSocket()) {}

WakeSignal::~WakeSignal() {
    if (readable) ::CloseHandle(reinterpret_cast<HANDLE>(readable));
    if (Sock(socket) != INVALID_SOCKET) {
        ::closesocket(Sock(socket));
        ::WSACleanup();
    }
}

void WakeSignal::Raise() noexcept {
    if (readable) ::SetEvent(reinterpret_cast<HANDLE>(readable));
    if (Sock(socket) == INVALID_SOCKET) return;
    sockaddr_in self{};
    int length = sizeof self;
    if (::getsockname(Sock(socket), reinterpret_cast<sockaddr*>(&self), &length) != 0) return;
    const char one = 1;
    ::sendto(Sock(socket), &one, 1, 0, reinterpret_cast<const sockaddr*>(&self), sizeof self);
}

void WakeSignal::Clear() noexcept {
    if (readable) ::ResetEvent(reinterpret_cast<HANDLE>(readable));
    if (Sock(socket) == INVALID_SOCKET) return;
    char drained[64];
    // Each raise queues its own datagram, so three raises take three passes; the non-blocking recv
    // then fails instead of waiting, which ends the loop.
    while (::recv(Sock(socket), drained, sizeof drained, 0) > 0) {
    }
}

bool WakeSignal::Raised() const noexcept {
    return readable && ::WaitForSingleObject(reinterpret_cast<HANDLE>(readable), 0) == WAIT_OBJECT_0;
}

}  // namespace kalto
