#pragma once
// The serial line's reply assembly: the chunks a wait receives, taken byte by byte into the
// receive store, where a reply can begin (see TakeByte in link/packet_replies.cpp), until a reply
// is whole. The attempt loop feeds each chunk and takes the whole replies out of it in order.
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/receive_store.hpp"

namespace kalto {

class PacketReplies {
public:
    // A wait begins at `nowMs` on a line at `baud`: a reply may begin at its first byte.
    void Start(int64_t nowMs, int32_t baud);
    // A chunk arrived at `nowMs` (valid until the next Feed). After a quiet line a reply may
    // begin again.
    void Feed(std::span<const uint8_t> chunk, int64_t nowMs);
    // Takes the chunk's bytes into the store until a reply is whole (true) or the chunk is used
    // up (false). Called again, it goes on behind the reply it found.
    bool NextReply(ReceiveStore& receive);
    // The whole reply in the store is passed over: the store emptied, and a reply may begin at
    // the next byte.
    void PassOver(ReceiveStore& receive);

private:
    void TakeByte(uint8_t byte, ReceiveStore& receive);

    std::span<const uint8_t> pending;
    std::size_t at = 0;
    int64_t lastByteMs = 0;
    int64_t quietMs = 0;
    // Whether a reply can begin at the next byte: at the start of a wait, behind a whole reply or
    // a packet's end, after a quiet line; not inside line noise.
    bool receptionCanStart = true;
};

}  // namespace kalto
