/*
 * Plays the far end of a serial line with a pseudo-terminal: this side reads and writes the
 * master, while the host opens the slave by its path. A pipe beside the master lets Wake end a
 * WaitReadable that is blocked in poll.
 */
#include "platform/pseudo_terminal.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/errno_text.hpp"

namespace kalto {
namespace {

// A speed_t is a code, not a number of baud. Speeds not listed give 0, as LineSpeed does when it
// cannot read the settings.
int32_t BaudOf(speed_t code) {
    switch (code) {
        case B9600: return 9600;
        case B19200: return 19200;
        case B38400: return 38400;
        case B57600: return 57600;
        case B115200: return 115200;
        default: return 0;
    }
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) throw std::runtime_error(ErrnoText("posix_openpt"));
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ::close(master);
        throw std::runtime_error(ErrnoText("grantpt"));
    }
    char name[128] = {};
    if (::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        throw std::runtime_error(ErrnoText("ptsname"));
    }
    slavePath = name;
    // Keeping a slave descriptor open here stops the master from reporting a hang-up whenever the
    // host closes its own.
    slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    int pipeEnds[2] = {-1, -1};
    // Non-blocking matters at both ends: the drain loop in WaitReadable stops at an empty pipe,
    // and Wake returns at once when the pipe is full.
    if (slave < 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (slave >= 0) ::close(slave);
        ::close(master);
        throw std::runtime_error(ErrnoText("pseudo-terminal"));
    }
    wakeRead = pipeEnds[0];
    wakeWrite = pipeEnds[1];
    // Raw until the host sets the line up: no echo of the scale's own bytes.
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
    for (int fd : {wakeRead, wakeWrite, slave, master}) {
        if (fd >= 0) ::close(fd);
    }
}

int32_t PseudoTerminal::LineSpeed() const {
    termios t{};
    // The settings belong to the terminal, not to a descriptor, so this sees the speed the host
    // set through its own opening.
    if (::tcgetattr(slave, &t) != 0) return 0;
    return BaudOf(::cfgetospeed(&t));
}

bool PseudoTerminal::WaitReadable(int32_t timeoutMs) {
    pollfd p[2] = {{master, POLLIN, 0}, {wakeRead, POLLIN, 0}};
    const int rc = ::poll(p, 2, timeoutMs);
    if (rc <= 0) return false;
    // Emptied completely, so several Wake calls end one wait; a byte left behind would end the
    // next wait at once.
    if (p[1].revents & POLLIN) {
        char drain[16];
        while (::read(wakeRead, drain, sizeof drain) > 0) {
        }
    }
    // False can mean a time-out, an error or a wake. Data that arrived along with a wake still
    // gives true.
    return (p[0].revents & POLLIN) != 0;
}

std::size_t PseudoTerminal::Read(std::span<uint8_t> buffer) {
    const ssize_t n = ::read(master, buffer.data(), buffer.size());
    // An empty line, an error and a closed master all read as 0 bytes.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void PseudoTerminal::Write(std::span<const uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The queue towards the host is full: wait up to 100 ms for room, then try the
            // remaining bytes again.
            pollfd p{master, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else if (n < 0 && errno != EINTR) {
            return;
        }
    }
}

void PseudoTerminal::CloseMaster() {
    // The slave goes too, or the line would stay half open. Setting -1 keeps the destructor from
    // closing a reused number; the wake pipe stays until then.
    for (int* fd : {&slave, &master}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void PseudoTerminal::Wake() {
    const char one = 1;
    (void)!::write(wakeWrite, &one, 1);
}

}  // namespace kalto
