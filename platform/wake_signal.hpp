#pragma once
// A signal that another thread raises to end a wait at once. The waits of the UDP socket and the
// serial port watch it beside their own descriptor or event (POSIX: an eventfd, or a pipe where
// there is none, in the same poll(); Windows: a manual-reset event among the waited handles), so
// an abort never waits out a reply's interval. It stays raised until cleared.
#include <cstdint>

namespace kalto {

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // From any thread.
    void Raise() noexcept;
    void Clear() noexcept;
    bool Raised() const noexcept;

    // For the waits in platform/: the descriptor that turns readable (POSIX) or the event
    // (Windows) while raised.
    intptr_t Native() const noexcept { return readable; }
    // For a socket wait (select() on Windows takes sockets only): a socket that turns readable
    // while raised (Windows: a loopback socket the raise sends itself a byte on; POSIX: Native()).
    intptr_t SocketNative() const noexcept { return socket; }

private:
    intptr_t readable;
    intptr_t writable;  // the pipe's other end where a pipe stands in for the eventfd
    intptr_t socket;
};

}  // namespace kalto
