#pragma once
// The scale's status block: the 256-byte block that the block read (command 14, argument 3)
// returns when the request's payload starts with 0xFF 0x0F. It carries the live weight text
// and the message capacity.
#include "link/corvo_comm.hpp"
#include "records/block_read.hpp"

namespace kalto {

inline constexpr uint8_t StatusSelector0 = 0xFF;
inline constexpr uint8_t StatusSelector1 = 0x0F;

// Clears Payload, selects the status block and requests it; on success Payload holds it.
bool RequestStatusBlock(TCorvoComm& link);

}  // namespace kalto
