/*
 * Wakes a poll() from another thread through a descriptor that stays readable from Raise until
 * Clear, so a raise made before the wait starts still ends it. Linux uses one eventfd for both
 * ends; a pipe stands in where that is missing or fails. With neither, the descriptors stay -1 and
 * a raise has no effect.
 */
#include "platform/wake_signal.hpp"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/eventfd.h>
#endif

namespace kalto {

WakeSignal::WakeSignal() : readable(-1), writable(-1), socket(-1) {
#ifdef __linux__
    readable = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    writable = readable;
#endif
    if (readable < 0) {
        int fds[2] = {-1, -1};
        if (::pipe(fds) == 0) {
            for (int fd : fds) {
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            }
            readable = fds[0];
            writable = fds[1];
        }
    }
    socket = readable;
}

WakeSignal::~WakeSignal() {
    // An eventfd is held in both members and must be closed only once.
    if (writable >= 0 && writable != readable) ::close(static_cast<int>(writable));
    if (readable >= 0) ::close(static_cast<int>(readable));
}

void WakeSignal::Raise() noexcept {
    if (writable < 0) return;
    // eventfd takes an 8-byte count; a pipe takes the same 8 bytes. A full pipe is raised already.
    const uint64_t one = 1;
    ssize_t n;
    do {
        n = ::write(static_cast<int>(writable), &one, sizeof one);
    } while (n < 0 && errno == EINTR);
}

void WakeSignal::Clear() noexcept {
    if (readable < 0) return;
    uint64_t drained[8];
    // Repeated raises may leave more than 64 bytes in a pipe, hence the loop; it ends because an
    // empty non-blocking descriptor makes read fail.
    while (::read(static_cast<int>(readable), drained, sizeof drained) > 0) {
    }
}

bool WakeSignal::Raised() const noexcept {
    if (readable < 0) return false;
    pollfd p{static_cast<int>(readable), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

}  // namespace kalto
