#pragma once
// The scale protocol's commands: byte 0 of every frame. One name for each, used by the link,
// the record kinds, the simulator and the tools alike. The arguments that go with them are in
// codec/protocol_arguments.hpp, the frame's layout in codec/frame_layout.hpp.
#include <cstdint>

namespace kalto::protocol {

// The scale's own memory and session: login, logout, block reads, clears, the sale count and
// the message presence step; the argument says which (codec/protocol_arguments.hpp).
inline constexpr uint8_t CmdMemory = 14;

inline constexpr uint8_t CmdHotkeyPage = 2;              // argument: block 1016 + page
inline constexpr uint8_t CmdPluCluster = 11;             // four PLU wire records
inline constexpr uint8_t CmdNutritionTable = 89;         // twelve nutrients
inline constexpr uint8_t CmdMessageWrite = 98;           // argument: message number; payload: its image
inline constexpr uint8_t CmdMessageRecord = 114;         // argument: message index
inline constexpr uint8_t CmdMessagePresenceBlock = 120;  // argument: block number
inline constexpr uint8_t CmdMessageContinuation = 122;   // argument: frame number
inline constexpr uint8_t CmdPluNutritionClear = 128;
inline constexpr uint8_t CmdPluNutrition = 129;  // four PLU nutrition records
inline constexpr uint8_t CmdSaleClosing = 132;   // the scale drops its sales
inline constexpr uint8_t CmdSaleBlock = 136;     // argument: block index, two sales a block

}  // namespace kalto::protocol
