#pragma once
// Hotkey pages: 84 keys a page, each holding a PLU number as 6-digit packed decimal at 3 x k
// (bytes 252..255 zero). Page p is the scale's block HotkeyFirstBlock + p
// (codec/protocol_arguments.hpp): written with CmdHotkeyPage, argument that block, and read back
// with the block read of area 0. The scale keeps pages 0 to 2 (keys 1 to 252).
#include <cstddef>
#include <cstdint>

#include "codec/protocol_arguments.hpp"

namespace kalto::hotkeywire {

inline constexpr std::size_t KeysPerPage = 84;
inline constexpr std::size_t KeyBytes = 3;
inline constexpr int KeyDigits = 6;
inline constexpr uint8_t Area = 0;
inline constexpr int32_t PagesKept = 3;
inline constexpr int32_t FirstBlock = protocol::HotkeyFirstBlock;
inline constexpr int32_t LastBlock = FirstBlock + PagesKept - 1;

}  // namespace kalto::hotkeywire
