#include "platform/serial_port.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/system.hpp"
#include "platform/posix/errno_text.hpp"

namespace kalto {
namespace {

constexpr intptr_t NoPort = -1;
constexpr cc_t Xon = 0x11;
constexpr cc_t Xoff = 0x13;

int Fd(intptr_t h) { return static_cast<int>(h); }

speed_t SpeedCode(int32_t baud) {
    switch (baud) {
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        default: return B9600;
    }
}

void Configure(int fd, int32_t baud) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) throw SerialError(ErrnoText("tcgetattr"));
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(INPCK | IXANY);
    t.c_iflag |= IXON | IXOFF;
    t.c_cc[VSTART] = Xon;
    t.c_cc[VSTOP] = Xoff;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, SpeedCode(baud));
    ::cfsetospeed(&t, SpeedCode(baud));
    if (::tcsetattr(fd, TCSANOW, &t) != 0) throw SerialError(ErrnoText("tcsetattr"));
}

// DTR off, RTS on; a line without modem signals (a pseudo-terminal) is fine as it is.
void SetModemLines(int fd) {
    const int dtr = TIOCM_DTR;
    const int rts = TIOCM_RTS;
    (void)::ioctl(fd, TIOCMBIC, &dtr);
    (void)::ioctl(fd, TIOCMBIS, &rts);
}

// Output held by an XOFF that never got its XON starts again. TCOON alone undoes only a TCOOFF
// (Linux keeps the two stops apart), so the output is stopped on purpose first; restarting that
// stop also lifts the one the XOFF made.
void RestartOutput(int fd) {
    ::tcflow(fd, TCOOFF);
    ::tcflow(fd, TCOON);
}

// poll() until the fd is ready for events, the deadline passes or aborted is set. A line that
// hung up is Failed: it stays "readable" with nothing to read.
PortWait PollUntil(int fd, short events, int64_t deadlineMs, const bool& aborted, const WakeSignal* wake) {
    // The port and the wake signal in one poll(): an abort from another thread ends it at once.
    const int wakeFd = wake ? static_cast<int>(wake->Native()) : -1;
    for (;;) {
        if (aborted) return PortWait::Aborted;
        const int64_t left = deadlineMs - MonotonicMs();
        if (left <= 0) return PortWait::TimedOut;
        const int timeout = static_cast<int>(std::min<int64_t>(left, 60000));
        pollfd p[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        const int rc = ::poll(p, wakeFd >= 0 ? 2 : 1, timeout);
        if (rc > 0 && (p[1].revents & POLLIN)) return PortWait::Aborted;
        if (rc > 0 && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))) return PortWait::Failed;
        if (rc > 0 && (p[0].revents & events)) return PortWait::Ready;
        // A line that hung up answers nothing: sleep out the time instead of waking again at once.
        if (rc > 0 || (rc < 0 && errno != EINTR)) {
            pollfd w{wakeFd, POLLIN, 0};
            (void)::poll(&w, wakeFd >= 0 ? 1 : 0, timeout);
        }
    }
}

// The system's word for a line poll() calls hung up: the error a read of it meets (EIO for a
// terminal whose other end went away); 0 when the read meets none.
int32_t HungUpError(int fd) {
    uint8_t byte = 0;
    errno = 0;
    return ::read(fd, &byte, 1) < 0 ? errno : 0;
}

}  // namespace

struct SerialPort::Impl {
    intptr_t handle = NoPort;
    bool writeFailed = false;
    bool hungUp = false;  // the last write met a line that hung up
    int32_t osError = 0;  // errno of the last failed write or hung-up wait
    std::array<uint8_t, WriteCapacity> outgoing{};
    std::size_t outgoingSize = 0;
    std::size_t outgoingSent = 0;
};

SerialPort::SerialPort() : impl(std::make_unique<Impl>()) {}
SerialPort::~SerialPort() { Close(); }

void SerialPort::Open(const std::string& name) {
    Close();
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw SerialError(ErrnoText("serial port " + name + " cannot be opened"));
    // Taken exclusively: two programs never interleave packets on one line.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw SerialError("serial port " + name + " is in use");
    }
    try {
        if (!::isatty(fd)) throw SerialError("serial port " + name + " is not a terminal");
        Configure(fd, speed);
        (void)::ioctl(fd, TIOCEXCL);
        SetModemLines(fd);
        ::tcflush(fd, TCIOFLUSH);
        // A line stopped by an XOFF before (the line keeps that state across opens) runs again.
        RestartOutput(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    impl->handle = fd;
    impl->writeFailed = false;
}

void SerialPort::Close() {
    if (impl->handle == NoPort) return;
    // Others may open the line again once we let it go.
    (void)::ioctl(Fd(impl->handle), TIOCNXCL);
    ::close(Fd(impl->handle));
    impl->handle = NoPort;
}

bool SerialPort::IsOpen() const { return impl->handle != NoPort; }

void SerialPort::SetSpeed(int32_t baud) {
    speed = baud;
    if (!IsOpen()) return;
    termios t{};
    if (::tcgetattr(Fd(impl->handle), &t) != 0) return;
    ::cfsetispeed(&t, SpeedCode(baud));
    ::cfsetospeed(&t, SpeedCode(baud));
    (void)::tcsetattr(Fd(impl->handle), TCSANOW, &t);
}

void SerialPort::DiscardInput() {
    if (IsOpen()) ::tcflush(Fd(impl->handle), TCIFLUSH);
}

bool SerialPort::Write(std::span<const uint8_t> bytes) {
    impl->outgoingSize = std::min(bytes.size(), impl->outgoing.size());
    impl->outgoingSent = 0;
    std::copy_n(bytes.begin(), impl->outgoingSize, impl->outgoing.begin());
    impl->writeFailed = !IsOpen() || bytes.size() > impl->outgoing.size();
    impl->hungUp = false;
    if (impl->writeFailed) return false;
    const ssize_t n = ::write(Fd(impl->handle), impl->outgoing.data(), impl->outgoingSize);
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
        impl->osError = errno;
        impl->writeFailed = true;
        impl->hungUp = errno == EIO || errno == ENXIO;
        return false;
    }
    impl->outgoingSent = n > 0 ? static_cast<std::size_t>(n) : 0;
    return true;
}

PortWait SerialPort::WaitSent(int64_t deadlineMs, const bool& aborted, const WakeSignal* wake) {
    const PortWait w = WaitAllSent(deadlineMs, aborted, wake);
    if (w == PortWait::TimedOut && IsOpen()) {
        ::tcflush(Fd(impl->handle), TCOFLUSH);  // the held packet is given up with its attempt
        RestartOutput(Fd(impl->handle));
    }
    return w;
}

PortWait SerialPort::WaitAllSent(int64_t deadlineMs, const bool& aborted, const WakeSignal* wake) {
    // A write refused by a line that hung up is the line's failure (Failed), not a time-out.
    const auto refused = [&] { return aborted ? PortWait::Aborted : impl->hungUp ? PortWait::Failed : PortWait::TimedOut; };
    while (impl->outgoingSent < impl->outgoingSize) {
        if (impl->writeFailed || !IsOpen()) return refused();
        const PortWait w = PollUntil(Fd(impl->handle), POLLOUT, deadlineMs, aborted, wake);
        if (w == PortWait::Failed) {
            impl->writeFailed = impl->hungUp = true;  // nothing to restart
            impl->osError = HungUpError(Fd(impl->handle));
            return PortWait::Failed;
        }
        if (w != PortWait::Ready) return w;
        const ssize_t n = ::write(Fd(impl->handle), impl->outgoing.data() + impl->outgoingSent,
                                  impl->outgoingSize - impl->outgoingSent);
        if (n > 0) {
            impl->outgoingSent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            impl->osError = errno;
            impl->writeFailed = true;
            impl->hungUp = errno == EIO || errno == ENXIO;
        }
    }
    if (impl->writeFailed || !IsOpen()) return refused();
    // While the driver still queues bytes (a line held by XOFF keeps them there), sleep for about
    // their line time and look again, never past the deadline.
    int queued = 0;
    while (::ioctl(Fd(impl->handle), TIOCOUTQ, &queued) == 0 && queued > 0) {
        const int64_t left = deadlineMs - MonotonicMs();
        if (left <= 0) return PortWait::TimedOut;
        const int64_t lineMs = static_cast<int64_t>(queued) * 10 * 1000 / std::max(speed, 1) + 1;
        pollfd w{wake ? static_cast<int>(wake->Native()) : -1, POLLIN, 0};
        if (::poll(&w, w.fd >= 0 ? 1 : 0, static_cast<int>(std::min(left, lineMs))) > 0) return PortWait::Aborted;
    }
    // Then until the last byte has left the transmitter.
    while (::tcdrain(Fd(impl->handle)) != 0 && errno == EINTR) {
    }
    return aborted ? PortWait::Aborted : PortWait::Ready;
}

PortWait SerialPort::WaitReadable(int64_t deadlineMs, const bool& aborted, const WakeSignal* wake) {
    if (!IsOpen()) return aborted ? PortWait::Aborted : PortWait::TimedOut;
    const PortWait w = PollUntil(Fd(impl->handle), POLLIN, deadlineMs, aborted, wake);
    if (w == PortWait::Failed) impl->osError = HungUpError(Fd(impl->handle));
    return w;
}

int32_t SerialPort::LastOsError() const { return impl->osError; }

std::size_t SerialPort::Read(std::span<uint8_t> buffer) {
    if (!IsOpen()) return 0;
    const ssize_t n = ::read(Fd(impl->handle), buffer.data(), buffer.size());
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace kalto
