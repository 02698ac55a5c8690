/*
 * Cuts a stream of serial bytes into units and hands each to the sink once its end is known. Each
 * byte either extends the unit in progress or ends it and starts another, so a packet awaiting its
 * tail stays pending until a further byte or a Flush.
 */
#include "capture/serial_units.hpp"

#include "link/frame.hpp"
#include "link/packet.hpp"

namespace kalto {
namespace {

constexpr uint8_t HighBit = PacketHighBit;
constexpr std::size_t EndByteOffset = PacketEndOffset;
constexpr std::size_t LongestOtherRun = 1024;

bool IsControl(uint8_t b) { return b == ReplyAck || b == ReplyRefuse; }

}  // namespace

void SerialUnits::Feed(int64_t microseconds, std::span<const uint8_t> bytes) {
    for (const uint8_t b : bytes) Feed(microseconds, b);
}

void SerialUnits::Start(int64_t microseconds, Kind k, uint8_t b) {
    kind = k;
    startedAt = microseconds;
    pending.assign(1, b);
}

void SerialUnits::Feed(int64_t microseconds, uint8_t b) {
    if (kind == Kind::Packet) {
        const std::size_t at = pending.size();
        // Complete at its end byte; the tail byte joins it when it comes next.
        if (at == PacketReplySize) {
            if (b == PacketTail) {
                pending.push_back(b);
                Flush();
                return;
            }
            // Anything but the tail belongs to the next unit: the full packet goes out and the
            // byte falls through to the start below.
            Flush();
        } else if (at == EndByteOffset ? b == PacketEnd : (b & HighBit) != 0) {
            pending.push_back(b);
            if (pending.size() == PacketSize) Flush();
            return;
        } else {
            Flush();  // a packet broken off by a byte that cannot stand inside it
        }
    } else if (kind == Kind::Other) {
        // A run also ends at 1024 bytes, so endless noise cannot grow pending without bound.
        if (b != PacketStart && !IsControl(b) && pending.size() < LongestOtherRun) {
            pending.push_back(b);
            return;
        }
        Flush();
    }
    if (IsControl(b)) {
        Start(microseconds, Kind::Other, b);
        Flush();
    } else {
        Start(microseconds, b == PacketStart ? Kind::Packet : Kind::Other, b);
    }
}

void SerialUnits::Flush() {
    if (kind == Kind::None) return;
    const bool cut = kind == Kind::Packet && pending.size() < PacketReplySize;
    kind = Kind::None;
    // The emitted span views pending, so clearing waits until the sink has returned; a sink that
    // keeps the bytes must copy them.
    emit(SerialUnit{startedAt, pending, cut});
    pending.clear();
}

}  // namespace kalto
