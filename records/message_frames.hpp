#pragma once
// Commands and arguments of the message exchanges.
#include <cstdint>

namespace kalto {

constexpr uint8_t CmdMessageWrite = 98;          // argument: message number; payload: its image
constexpr uint8_t CmdMessageSession = 14;        // with the arguments below
constexpr uint16_t ArgMessageClear = 4;          // clear the message memory
constexpr uint16_t ArgMessagePresencePrepare = 17;  // before the presence blocks
constexpr uint8_t CmdMessagePresenceBlock = 120;    // argument: block number
constexpr uint8_t CmdMessageRecord = 114;           // argument: message index
constexpr uint8_t CmdMessageContinuation = 122;     // argument: frame number

}  // namespace kalto
