// The serial channel: a packet out, until it has left the port; chunks in.
#include "link/serial_channel.hpp"

#include <algorithm>

#include "platform/system.hpp"

namespace kalto {
namespace {

constexpr int64_t BitsPerByte = 10;  // start, 8 data, stop
constexpr int64_t SendSlackMs = 1000;

// How long writing out may take before the attempt is given up: four times the line time of the
// bytes (XOFF pauses, slow adapters) and a second. A stalled port never holds the caller.
int64_t SendAllowanceMs(std::size_t bytes, int32_t baud) {
    const int64_t lineMs = static_cast<int64_t>(bytes) * BitsPerByte * 1000 / std::max(baud, 1);
    return 4 * lineMs + SendSlackMs;
}

LineEvent EventOf(PortWait wait) {
    switch (wait) {
        case PortWait::Ready: return LineEvent::Done;
        case PortWait::TimedOut: return LineEvent::TimedOut;
        case PortWait::Aborted: return LineEvent::Stopped;
        case PortWait::Failed: break;
    }
    return LineEvent::Failed;
}

}  // namespace

void SerialChannel::Observe(WireDirection direction, std::span<const uint8_t> bytes) {
    if (wire) wire->Observe({WireChannel::Serial, direction, bytes, {}, {}, port.Speed()});
}

LineEvent SerialChannel::Send(std::span<const uint8_t> packet, int32_t, const WaitWatch& watch) {
    // Bytes left over from an earlier reply must never be taken as this one's.
    port.DiscardInput();
    (void)port.Write(packet);
    Observe(WireDirection::ToScale, packet);
    const int64_t allowance = SendAllowanceMs(packet.size(), port.Speed());
    return EventOf(port.WaitSent(MonotonicMs() + allowance, watch.aborted, &watch.wake));
}

LineEvent SerialChannel::Await(int64_t deadlineMs, const WaitWatch& watch) {
    return EventOf(port.WaitReadable(deadlineMs, watch.aborted, &watch.wake));
}

Arrival SerialChannel::Take() {
    const std::size_t n = port.Read(chunk);
    if (n == 0) return {LineEvent::Passed, {}, {}};
    const auto bytes = std::span<const uint8_t>(chunk).first(n);
    Observe(WireDirection::FromScale, bytes);
    return {LineEvent::Done, bytes, chunk};
}

}  // namespace kalto
