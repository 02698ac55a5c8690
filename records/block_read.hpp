#pragma once
// Command 14 serves several record kinds: argument 3 reads one memory block, argument 4 clears
// a memory. A block read names the block in payload bytes 0 and 1 (low byte first) and the
// memory area in byte 2; the rest of the payload is zero. The reply's payload is the block.
#include <cstdint>

#include "link/corvo_comm.hpp"

namespace kalto {

// Clears Payload, names the block and area, and requests it; the block is then in Payload. Only
// a whole frame that echoes the request is taken as the block (and what rule adds to that).
bool RequestBlock(TCorvoComm& link, int32_t block, uint8_t area);
bool RequestBlock(TCorvoComm& link, int32_t block, uint8_t area, const ReplyRule& rule);

}  // namespace kalto
