#pragma once
// The arguments of the scale protocol's commands (bytes 1 and 2 of a frame, low byte first)
// that select what a command does. The commands are in codec/protocol_commands.hpp.
#include <array>
#include <cstdint>

namespace kalto::protocol {

// With CmdMemory.
inline constexpr uint16_t ArgLogin = 1;
inline constexpr uint16_t ArgLogout = 2;
inline constexpr uint16_t ArgBlockRead = 3;                // payload: block number and area
inline constexpr uint16_t ArgMemoryClear = 4;              // payload: what to clear
inline constexpr uint16_t ArgMessagePresencePrepare = 17;  // before the presence blocks
inline constexpr uint16_t ArgSaleCount = 128;

// The payloads of ArgMemoryClear (the first five bytes; the rest zero): which memory to clear.
// The message memory's: the values 816 and 1012, low byte first, then a zero byte.
inline constexpr std::array<uint8_t, 5> PluClearPayload{0x04, 0x04, 0x04, 0x04, 0x04};
inline constexpr std::array<uint8_t, 5> MessageClearPayload{0x30, 0x03, 0xF4, 0x03, 0x00};

// With CmdPluCluster.
inline constexpr uint16_t ArgPluCluster = 0;

// With CmdHotkeyPage: the block of page 0; page p is HotkeyFirstBlock + p.
inline constexpr uint16_t HotkeyFirstBlock = 1016;

}  // namespace kalto::protocol
