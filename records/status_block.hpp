#pragma once
// Requesting the scale's status block (block 0x0FFF of area 0; its layout is
// codec/status_block_layout.hpp). It carries the live weight text and the message capacity.
#include "link/corvo_comm.hpp"

namespace kalto {

// Clears Payload, selects the status block and requests it; on success Payload holds it. Only
// a whole frame that echoes the request and carries the mark is taken as the status block.
bool RequestStatusBlock(TCorvoComm& link);

}  // namespace kalto
