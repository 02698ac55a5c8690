#pragma once
// The block read (CmdMemory, ArgBlockRead) that several record kinds use: it names the block and
// the memory area in the payload (codec/block_read_layout.hpp); the reply's payload is the block.
#include <cstdint>

#include "link/corvo_comm.hpp"

namespace kalto {

// Clears Payload, names the block and area, and requests it; the block is then in Payload. Only
// a whole frame that echoes the request is taken as the block (and what rule adds to that).
bool RequestBlock(TCorvoComm& link, int32_t block, uint8_t area);
bool RequestBlock(TCorvoComm& link, int32_t block, uint8_t area, const ReplyRule& rule);

}  // namespace kalto
