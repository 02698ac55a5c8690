#include "platform/serial_port.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/system.hpp"
#include "platform/win32/error_text.hpp"

namespace kalto {
namespace {

constexpr intptr_t NoPort = -1;
constexpr char Xon = 0x11;
constexpr char Xoff = 0x13;
constexpr WORD FlowLimit = 500;
constexpr DWORD QueueSize = 4096;
constexpr char DevicePrefix[] = "\\\\.\\";

static_assert(sizeof(OVERLAPPED) <= 64, "the port keeps its OVERLAPPED records in 64 bytes");

HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
OVERLAPPED* Ov(std::array<uint8_t, 64>& area) { return reinterpret_cast<OVERLAPPED*>(area.data()); }

// Names from COM10 on open only with the device prefix; it does no harm to the others.
std::string DevicePath(const std::string& name) {
    if (name.rfind("\\\\", 0) == 0) return name;
    return DevicePrefix + name;
}

std::string ErrorText(const std::string& what) { return what + ": " + SystemErrorText(GetLastError()); }

bool ApplySpeed(HANDLE h, int32_t baud) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb)) return false;
    dcb.BaudRate = static_cast<DWORD>(baud);
    return SetCommState(h, &dcb) != 0;
}

// Output stopped by a received XOFF starts again: stopped on purpose first, then started, as a
// start alone may undo only a stop made on purpose (so the line drivers under wine do).
void RestartOutput(HANDLE h) {
    EscapeCommFunction(h, SETXOFF);
    EscapeCommFunction(h, SETXON);
}

void Configure(HANDLE h, int32_t baud) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb)) throw SerialError(ErrorText("GetCommState"));
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.fBinary = TRUE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.fParity = FALSE;
    dcb.StopBits = ONESTOPBIT;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = TRUE;
    dcb.fInX = TRUE;
    dcb.XonChar = Xon;
    dcb.XoffChar = Xoff;
    dcb.XonLim = FlowLimit;
    dcb.XoffLim = FlowLimit;
    dcb.fNull = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(h, &dcb)) throw SerialError(ErrorText("SetCommState"));
    // A read returns once a millisecond passes without a further byte.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 1;
    if (!SetCommTimeouts(h, &timeouts)) throw SerialError(ErrorText("SetCommTimeouts"));
    SetupComm(h, QueueSize, QueueSize);
    PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    // A line stopped by an XOFF before runs again.
    RestartOutput(h);
}

// Cancels the read and the write in flight and waits until they have let go of their buffers.
void CancelInFlight(HANDLE h, bool& readPending, OVERLAPPED* read, bool& writePending, OVERLAPPED* write) {
    CancelIo(h);
    DWORD n = 0;
    if (readPending) GetOverlappedResult(h, read, &n, TRUE);
    if (writePending) GetOverlappedResult(h, write, &n, TRUE);
    readPending = writePending = false;
}

constexpr DWORD Woken = WAIT_OBJECT_0 + 2;

// Sleeps until the event is set, the deadline passes, the wake signal (may be null) is raised or
// a window message comes (which it then dispatches). Returns WAIT_OBJECT_0 for the event,
// WAIT_TIMEOUT, WAIT_OBJECT_0 + 1 after a pump, or Woken.
DWORD WaitOrPump(HANDLE event, int64_t deadlineMs, const WakeSignal* wake) {
    const int64_t left = deadlineMs - MonotonicMs();
    if (left <= 0) return WAIT_TIMEOUT;
    const HANDLE wakeEvent = wake ? reinterpret_cast<HANDLE>(wake->Native()) : nullptr;
    const HANDLE events[2] = {event, wakeEvent};
    const DWORD count = wakeEvent ? 2 : 1;
    const DWORD r = MsgWaitForMultipleObjectsEx(count, events, static_cast<DWORD>(left), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (r == WAIT_OBJECT_0 + count) {
        PumpMessages();
        return WAIT_OBJECT_0 + 1;
    }
    if (count == 2 && r == WAIT_OBJECT_0 + 1) return Woken;
    return r == WAIT_OBJECT_0 ? r : WAIT_TIMEOUT;
}

}  // namespace

// The overlapped read and write in flight and their events.
struct SerialPort::Impl {
    intptr_t handle = NoPort;
    bool writeFailed = false;
    int32_t osError = 0;  // GetLastError of the last failed write or read
    std::array<uint8_t, WriteCapacity> outgoing{};
    std::size_t outgoingSize = 0;
    std::array<uint8_t, ReadCapacity> incoming{};
    std::size_t incomingSize = 0;
    bool readPending = false;
    bool writePending = false;
    void* readEvent = nullptr;
    void* writeEvent = nullptr;
    alignas(8) std::array<uint8_t, 64> readOverlapped{};
    alignas(8) std::array<uint8_t, 64> writeOverlapped{};
};

SerialPort::SerialPort() : impl(std::make_unique<Impl>()) {
    impl->readEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    impl->writeEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

SerialPort::~SerialPort() {
    Close();
    if (impl->readEvent) CloseHandle(impl->readEvent);
    if (impl->writeEvent) CloseHandle(impl->writeEvent);
}

void SerialPort::Open(const std::string& name) {
    Close();
    // Share mode 0: nobody else can open the port while we have it.
    const HANDLE h = CreateFileA(DevicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw SerialError(ErrorText("serial port " + name + " cannot be opened"));
    try {
        Configure(h, speed);
    } catch (...) {
        CloseHandle(h);
        throw;
    }
    impl->handle = reinterpret_cast<intptr_t>(h);
    impl->writeFailed = false;
    impl->incomingSize = 0;
}

void SerialPort::Close() {
    if (impl->handle == NoPort) return;
    const HANDLE h = H(impl->handle);
    // Nothing may complete into our buffers after the impl->handle is gone.
    CancelInFlight(h, impl->readPending, Ov(impl->readOverlapped), impl->writePending, Ov(impl->writeOverlapped));
    impl->incomingSize = 0;
    CloseHandle(h);
    impl->handle = NoPort;
}

bool SerialPort::IsOpen() const { return impl->handle != NoPort; }

void SerialPort::SetSpeed(int32_t baud) {
    speed = baud;
    if (IsOpen()) ApplySpeed(H(impl->handle), baud);
}

void SerialPort::DiscardInput() {
    impl->incomingSize = 0;
    if (!IsOpen()) return;
    const HANDLE h = H(impl->handle);
    if (impl->readPending || impl->writePending)
        CancelInFlight(h, impl->readPending, Ov(impl->readOverlapped), impl->writePending, Ov(impl->writeOverlapped));
    PurgeComm(h, PURGE_RXCLEAR);
}

bool SerialPort::Write(std::span<const uint8_t> bytes) {
    impl->writeFailed = !IsOpen() || bytes.size() > impl->outgoing.size() || impl->writePending;
    if (impl->writeFailed) return false;
    impl->outgoingSize = bytes.size();
    std::copy_n(bytes.begin(), impl->outgoingSize, impl->outgoing.begin());
    OVERLAPPED* ov = Ov(impl->writeOverlapped);
    std::memset(ov, 0, sizeof *ov);
    ResetEvent(impl->writeEvent);
    ov->hEvent = impl->writeEvent;
    DWORD written = 0;
    if (WriteFile(H(impl->handle), impl->outgoing.data(), static_cast<DWORD>(impl->outgoingSize), &written, ov)) return true;
    if (GetLastError() == ERROR_IO_PENDING) {
        impl->writePending = true;
        return true;
    }
    impl->osError = static_cast<int32_t>(GetLastError());
    impl->writeFailed = true;
    return false;
}

PortWait SerialPort::WaitSent(int64_t deadlineMs, const bool& aborted, const WakeSignal* wake) {
    const PortWait w = WaitAllSent(deadlineMs, aborted, wake);
    if (w == PortWait::TimedOut && IsOpen()) {
        // Output held by an XOFF that never got its XON starts again; what it held is dropped
        // (with the read in flight, which the next wait starts again).
        const HANDLE h = H(impl->handle);
        CancelInFlight(h, impl->readPending, Ov(impl->readOverlapped), impl->writePending, Ov(impl->writeOverlapped));
        PurgeComm(h, PURGE_TXCLEAR);
        RestartOutput(h);
    }
    return w;
}

PortWait SerialPort::WaitAllSent(int64_t deadlineMs, const bool& aborted, const WakeSignal* wake) {
    for (;;) {
        // A message handler may have closed the port during the last pump.
        if (aborted) return PortWait::Aborted;
        if (!IsOpen() || impl->writeFailed) return PortWait::TimedOut;
        if (!impl->writePending) return PortWait::Ready;
        const DWORD r = WaitOrPump(impl->writeEvent, deadlineMs, wake);
        if (r == Woken) return PortWait::Aborted;
        if (r == WAIT_TIMEOUT) return aborted ? PortWait::Aborted : PortWait::TimedOut;
        if (r == WAIT_OBJECT_0 && IsOpen() && impl->writePending) {
            DWORD n = 0;
            impl->writeFailed = !GetOverlappedResult(H(impl->handle), Ov(impl->writeOverlapped), &n, FALSE);
            impl->writePending = false;
        }
    }
}

PortWait SerialPort::WaitReadable(int64_t deadlineMs, const bool& aborted, const WakeSignal* wake) {
    for (;;) {
        if (aborted) return PortWait::Aborted;
        if (!IsOpen()) return PortWait::TimedOut;
        if (impl->incomingSize > 0) return PortWait::Ready;
        if (!impl->readPending) {
            OVERLAPPED* ov = Ov(impl->readOverlapped);
            std::memset(ov, 0, sizeof *ov);
            ResetEvent(impl->readEvent);
            ov->hEvent = impl->readEvent;
            DWORD n = 0;
            if (ReadFile(H(impl->handle), impl->incoming.data(), static_cast<DWORD>(impl->incoming.size()), &n, ov)) {
                impl->incomingSize = n;
                if (n > 0) return PortWait::Ready;
                // A read waits for its first byte: one that ends with none met a line that hung up.
                impl->osError = static_cast<int32_t>(GetLastError());
                return PortWait::Failed;
            } else if (GetLastError() == ERROR_IO_PENDING) {
                impl->readPending = true;
            } else {
                // The port refuses to read: as a silent line, sleeping out the time.
                const int64_t left = deadlineMs - MonotonicMs();
                if (left > 0) Sleep(static_cast<DWORD>(left));
                return PortWait::TimedOut;
            }
        }
        const DWORD r = WaitOrPump(impl->readEvent, deadlineMs, wake);
        if (r == Woken) return PortWait::Aborted;
        if (r == WAIT_TIMEOUT) return aborted ? PortWait::Aborted : PortWait::TimedOut;
        if (r == WAIT_OBJECT_0 && IsOpen() && impl->readPending) {
            DWORD n = 0;
            if (!GetOverlappedResult(H(impl->handle), Ov(impl->readOverlapped), &n, FALSE)) n = 0;
            impl->readPending = false;
            impl->incomingSize = n;
            if (n == 0) return PortWait::Failed;
        }
    }
}

std::size_t SerialPort::Read(std::span<uint8_t> buffer) {
    const std::size_t n = std::min(impl->incomingSize, buffer.size());
    std::copy_n(impl->incoming.begin(), n, buffer.begin());
    std::copy(impl->incoming.begin() + static_cast<std::ptrdiff_t>(n),
              impl->incoming.begin() + static_cast<std::ptrdiff_t>(impl->incomingSize), impl->incoming.begin());
    impl->incomingSize -= n;
    return n;
}

int32_t SerialPort::LastOsError() const { return impl->osError; }

}  // namespace kalto
