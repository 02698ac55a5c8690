#pragma once
// Requesting the scale's status block (block 0x0FFF of area 0; its layout is
// codec/status_block_layout.hpp). It carries the live weight text and the message capacity.
#include "link/corvo_comm.hpp"

namespace kalto {

// Clears Payload, selects the status block and requests it; on success Payload holds it. A
// whole frame that echoes the request is the status block, with or without the weight mark
// (only a reader of the weight looks for the mark).
bool RequestStatusBlock(TCorvoComm& link);

}  // namespace kalto
