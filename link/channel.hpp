#pragma once
// The seam between the link's core and the line it talks over. A channel is byte transport: it
// opens and closes its line, changes its speed, sends the bytes of one attempt (a datagram, a
// serial packet), waits for bytes until a deadline or a stop, and gives what arrived. How many
// attempts, how long each waits, what a reply means and what the trace shows is the core's
// (link/attempt_loop.*): one loop for both channels, with the reply assembly that is the serial
// line's own (link/packet_replies.*) beside it.
//
// UDP: link/udp_channel.* (a datagram is the frame, the reply one datagram from the scale's own
// address and port). Serial: link/serial_channel.* (the frame spread over a 7-bit packet, the
// reply arriving in chunks). The core keeps the retry settings, the outcomes, the receive store,
// the trace and the work areas, and picks the channel by Mode.
#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "link/wire_observer.hpp"
#include "platform/wake_signal.hpp"

namespace kalto {

// What the line carries, which picks the reply assembly and the attempt rules of the core.
enum class WireFormat : uint8_t {
    Datagram,      // one datagram a frame, one a reply; any reply ends the exchange
    SerialPacket,  // a 7-bit packet a frame; replies gathered byte by byte from the line
};

// What a wait watches beside its line: the abort flag (set by Abort(), also from a message
// handler during a wait), the stop that lasts (from any thread) and the wake signal raised with
// it, which ends a wait at once.
struct WaitWatch {
    const bool& aborted;
    const std::atomic<bool>& stop;
    const WakeSignal& wake;
    bool Stopped() const { return stop.load(); }
};

// Where one exchange goes: the scale's address and port (UDP), and the observer that is shown
// what crosses the wire (null when none is set).
struct ExchangeTarget {
    const std::string& host;
    int32_t port;
    WireObserver* wire;
};

// How a send or a wait ended.
enum class LineEvent : uint8_t {
    Done,      // sent; bytes to take; or bytes taken (Arrival::bytes)
    Passed,    // something arrived that is nobody's reply (a stranger's datagram, none to read)
    TimedOut,  // the deadline passed (a send: the bytes did not leave the port in time)
    Stopped,   // the stop or the abort ended the wait
    Failed,    // the line hung up: waiting on it would only spin
};

struct Arrival {
    LineEvent event = LineEvent::TimedOut;
    std::span<const uint8_t> bytes;  // what arrived, valid until the channel's next call
    // The channel's receive area, the bytes at its start and zeros behind them: a datagram's
    // reply frame as the reply rule reads it.
    std::span<const uint8_t> area;
};

class Channel {
public:
    virtual ~Channel() = default;

    // Serial: opens the port (throws SerialError). UDP: forgets the socket; the next exchange
    // opens one.
    virtual void Open(const std::string& name) = 0;
    virtual void Close() = 0;
    virtual void SetSpeed(int32_t baud) = 0;  // serial: at once on an open port
    virtual int32_t Speed() const = 0;
    // The system's error number behind the last exchange that failed on the channel itself (a
    // line that hung up), 0 when the system gave none.
    virtual int32_t LastOsError() const { return 0; }
    virtual WireFormat Format() const = 0;

    // An exchange begins: UDP takes the socket it sends from. Throws SocketError.
    virtual void Begin(const ExchangeTarget& target) = 0;
    // Sends one attempt's bytes (serial: until they have left the port, within an allowance).
    // Throws SocketError.
    virtual LineEvent Send(std::span<const uint8_t> bytes, int32_t attempt, const WaitWatch& watch) = 0;
    // Waits until bytes can be taken (Done), the deadline (milliseconds on the link's clock, link/link_clock.hpp) passes or
    // the watch ends the wait; never spins. Throws SocketError.
    virtual LineEvent Await(int64_t deadlineMs, const WaitWatch& watch) = 0;
    // After a wait that ended Done: what arrived (Done with its bytes; Passed for nobody's reply,
    // or when nothing was there after all). Throws SocketError.
    virtual Arrival Take() = 0;
    // The exchange is over (completed: not broken off by a failure of the socket).
    virtual void End(bool completed) = 0;
};

}  // namespace kalto
