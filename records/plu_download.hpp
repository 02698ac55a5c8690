#pragma once
// Writing PLUs to the scale and clearing its PLU memory. Each call answers 0 when the scale
// acknowledged and -1 otherwise.
#include <cstdint>

#include "codec/settings.hpp"
#include "kaltodrv.h"
#include "link/corvo_comm.hpp"

namespace kalto {

// Four host records, packed, as one command 11.
int32_t TransferPluCluster(TCorvoComm& link, const Settings& settings, const PluRecord* cluster);

// Wire records the host packed itself: length rounded down to whole 64-byte records, at most
// four (256 bytes; a longer length copies only those); the rest of the payload goes as zeros.
// A negative length, or one below 64, sends an all-zero payload.
int32_t TransferPluWireRecords(TCorvoComm& link, const uint8_t* data, int32_t length);

// Clears the scale's PLU memory (command 14, argument 4, payload 04 04 04 04 04).
int32_t ClearPluData(TCorvoComm& link);

// Whether the PLU memory is full: the last slot of its last block holds a record (a block read;
// Payload is then that block). False also when the block cannot be read.
bool PluMemoryFull(TCorvoComm& link);

}  // namespace kalto
