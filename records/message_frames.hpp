#pragma once
// Commands and arguments of the message exchanges (the clear is the memory clear of command 14,
// records/block_read.hpp).
#include <cstdint>

#include "records/block_read.hpp"

namespace kalto {

constexpr uint8_t CmdMessageWrite = 98;          // argument: message number; payload: its image
constexpr uint16_t ArgMessagePresencePrepare = 17;  // with command 14, before the presence blocks
constexpr uint8_t CmdMessagePresenceBlock = 120;    // argument: block number
constexpr uint8_t CmdMessageRecord = 114;           // argument: message index
constexpr uint8_t CmdMessageContinuation = 122;     // argument: frame number

}  // namespace kalto
