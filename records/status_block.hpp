#pragma once
// The scale's status block: the 256-byte block that the block read (command 14, argument 3)
// returns when the request's payload starts with 0xFF 0x0F. It carries the live weight text
// and the message capacity.
#include "link/corvo_comm.hpp"
#include "records/block_read.hpp"

namespace kalto {

inline constexpr uint8_t StatusSelector0 = 0xFF;
inline constexpr uint8_t StatusSelector1 = 0x0F;
// The block shows "{Wei" (in any mix of letter case) at payload bytes 29 to 32.
inline constexpr std::size_t StatusMarkOffset = 29;

// Whether a block carries the status block's mark.
bool HasStatusMark(std::span<const uint8_t> block);

// Clears Payload, selects the status block and requests it; on success Payload holds it. Only
// a whole frame that echoes the request and carries the mark is taken as the status block.
bool RequestStatusBlock(TCorvoComm& link);

}  // namespace kalto
