#pragma once
// The payload of a block read (CmdMemory, ArgBlockRead): which block of which memory area the
// host asks for. The reply's payload is the block.
//
//   payload offset  size  content
//   0               2     block number, low byte first
//   2               1     memory area (pluwire::PluArea, hotkeywire::Area, statusblock::Area)
//   3..255                zero
#include <cstddef>
#include <cstdint>
#include <span>

namespace kalto::blockread {

inline constexpr std::size_t BlockOffset = 0;
inline constexpr std::size_t AreaOffset = 2;
inline constexpr std::size_t RequestSize = 3;  // the bytes that name the block

// The block a request's payload names (at least RequestSize bytes).
inline uint16_t BlockOf(std::span<const uint8_t> payload) {
    return static_cast<uint16_t>(payload[BlockOffset] | (payload[BlockOffset + 1] << 8));
}
inline uint8_t AreaOf(std::span<const uint8_t> payload) { return payload[AreaOffset]; }

// Names block (modulo 65536) and area in a payload of at least RequestSize bytes.
inline void Name(std::span<uint8_t> payload, int32_t block, uint8_t area) {
    payload[BlockOffset] = static_cast<uint8_t>(block & 0xFF);
    payload[BlockOffset + 1] = static_cast<uint8_t>((block >> 8) & 0xFF);
    payload[AreaOffset] = area;
}

}  // namespace kalto::blockread
