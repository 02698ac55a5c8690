#pragma once
// The scale's status block: block 0x0FFF of area 0, read with the block read
// (codec/block_read_layout.hpp). It carries the message capacity and the live weight text.
//
//   payload offset  size  content
//   9               1     0xAB when bytes 10 and 11 hold the message capacity
//   10              2     message capacity, high byte first (without the marker: 1792)
//   29              16    weight text: the mark "{Wei" (any mix of letter case), "ght", the
//                         8-byte weight field, "}"
//   36              8     the weight field: the weight's characters in reverse order; a minus
//                         sign follows the digits; blank while the weight is unstable
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kalto::statusblock {

inline constexpr uint16_t Block = 0x0FFF;
inline constexpr uint8_t Area = 0;

inline constexpr std::size_t CapacityMarkerOffset = 9;
inline constexpr uint8_t CapacityMarker = 0xAB;
inline constexpr std::size_t CapacityOffset = 10;
inline constexpr int32_t DefaultMessageCapacity = 1792;

inline constexpr std::size_t WeightTextOffset = 29;
inline constexpr std::size_t WeightTextSize = 16;
inline constexpr std::size_t MarkOffset = WeightTextOffset;
inline constexpr std::string_view Mark = "{wei";  // compared without letter case
inline constexpr std::size_t WeightFieldOffset = 36;
inline constexpr std::size_t WeightFieldSize = 8;
inline constexpr std::size_t WeightTextEndOffset = WeightTextOffset + WeightTextSize - 1;  // "}"

// Whether a block (or a payload) carries the mark.
bool HasMark(std::span<const uint8_t> block);

// The weight field in reading order: reversed, a minus sign after the number (from its third
// character on) moved to the front and what follows it dropped, cut at the first zero byte.
// Nothing without the mark or when the block is too short to hold the field.
std::optional<std::string> WeightReading(std::span<const uint8_t> block);

}  // namespace kalto::statusblock
