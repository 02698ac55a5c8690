#pragma once
// A serial port taken exclusively by one link: 8 data bits, no parity, 1 stop bit, XON/XOFF flow
// control both ways, DTR off, RTS on. Everything runs on the calling thread; waiting sleeps in
// the kernel until bytes arrive, the deadline passes or the caller's abort flag is set (on Windows
// the wait also dispatches the calling thread's window messages, so a message handler may set the
// flag, or even close this port, while the wait runs).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/os_error.hpp"

#include "platform/wake_signal.hpp"

namespace kalto {

// The port cannot be opened or configured; the serial connect reports it as -3.
class SerialError : public std::runtime_error {
public:
    // os: the system's error number behind it (taken when it is thrown), 0 when none.
    explicit SerialError(const std::string& what, int32_t os = LastOsErrorNumber())
        : std::runtime_error(what), osError(os) {}
    int32_t osError;
};

// Failed: the line hung up (its far end went away); waiting on it would only spin.
enum class PortWait { Ready, TimedOut, Aborted, Failed };

class SerialPort {
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    void Open(const std::string& name);  // throws SerialError
    void Close();                        // nothing when not open
    bool IsOpen() const;
    void SetSpeed(int32_t baud);  // takes effect at once on an open port
    int32_t Speed() const { return speed; }

    // Drops bytes received and not yet read.
    void DiscardInput();
    // Starts sending bytes (at most WriteCapacity); false when the port refuses them.
    bool Write(std::span<const uint8_t> bytes);
    // Until the bytes of the last Write have left the port. TimedOut also when that write was
    // refused, so a refused write never holds the caller; Failed when the line hung up. A send that times out (a line held by
    // XOFF) drops its bytes and restarts the output, as opening the port does: one stray XOFF
    // never keeps the line dead.
    PortWait WaitSent(int64_t deadlineMs, const bool& aborted, const WakeSignal* wake = nullptr);
    // Until received bytes can be read; Failed when the line hung up. Both waits end Aborted as
    // soon as wake (may be null) is raised, from any thread.
    PortWait WaitReadable(int64_t deadlineMs, const bool& aborted, const WakeSignal* wake = nullptr);
    // The bytes received so far, at most buffer.size(); 0 when none (or the port is closed).
    std::size_t Read(std::span<uint8_t> buffer);
    // The system's error number (errno; GetLastError on Windows) of the last wait that answered
    // Failed or write that was refused, 0 when the system gave none.
    int32_t LastOsError() const;

    static constexpr std::size_t WriteCapacity = 512;
    static constexpr std::size_t ReadCapacity = 1024;

private:
    PortWait WaitAllSent(int64_t deadlineMs, const bool& aborted, const WakeSignal* wake);

    int32_t speed = 9600;
    // What the system's port needs (its descriptor or handle, the bytes of the write in flight,
    // on Windows the overlapped read and write and their events): in platform/posix/ or
    // platform/win32/serial_port.cpp, out of sight of the callers.
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace kalto
