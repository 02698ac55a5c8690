// The serial line's reply assembly: where a reply can begin, and the quiet line after noise.
#include "link/packet_replies.hpp"

#include <algorithm>

#include "link/frame.hpp"
#include "link/packet.hpp"

namespace kalto {
namespace {

constexpr int64_t BitsPerByte = 10;  // start, 8 data, stop

// How long the line must be quiet before a byte can begin a reply again after noise: three
// byte times, at least 5 ms (a reply follows the scale's reading of a whole packet).
int64_t QuietLineMs(int32_t baud) { return std::max<int64_t>(5, 3 * BitsPerByte * 1000 / std::max(baud, 1)); }

}  // namespace

void PacketReplies::Start(int64_t nowMs, int32_t baud) {
    receptionCanStart = true;
    lastByteMs = nowMs;
    quietMs = QuietLineMs(baud);
    pending = {};
    at = 0;
}

void PacketReplies::Feed(std::span<const uint8_t> chunk, int64_t nowMs) {
    if (nowMs - lastByteMs >= quietMs) receptionCanStart = true;
    lastByteMs = nowMs;
    pending = chunk;
    at = 0;
}

bool PacketReplies::NextReply(ReceiveStore& receive) {
    // Byte by byte: a reply may begin anywhere in a chunk, right behind a passed-over one.
    while (at < pending.size()) {
        TakeByte(pending[at++], receive);
        if (receive.Complete()) return true;
    }
    return false;
}

void PacketReplies::PassOver(ReceiveStore& receive) {
    receive.Reset();
    receptionCanStart = true;
}

// A reply begins with an acknowledgement, a refusal or a packet's start byte, and only where a
// reception can begin: the first byte of the wait, the first behind a whole reply or a packet's
// end marker (and its tail byte), or the first after a quiet line. Line noise (any other byte
// there) holds off a reply until the line has been quiet or a packet's end has passed, so a 0x02
// inside noise is no acknowledgement. The rest of an earlier reply (the tail byte behind a
// packet's 301, the last bytes of a packet broken off by the discard before a send, a whole late
// packet) ends with the end marker or is the tail, so the reply behind it is still taken. Inside
// a packet, a start byte breaks the packet off and begins a reply of its own (none of the three
// occurs inside a packet).
void PacketReplies::TakeByte(uint8_t byte, ReceiveStore& receive) {
    const bool begins = byte == ReplyAck || byte == ReplyRefuse || byte == PacketStart;
    if (receive.State() == ReceiveState::Partial) {
        if (begins) receive.Reset();
        receive.Store(std::span<const uint8_t>(&byte, 1));
        return;
    }
    if (begins && receptionCanStart) {
        receive.Store(std::span<const uint8_t>(&byte, 1));
        return;
    }
    if (byte == PacketEnd) {
        receptionCanStart = true;
    } else if (byte != PacketTail) {
        receptionCanStart = false;
    }
}

}  // namespace kalto
