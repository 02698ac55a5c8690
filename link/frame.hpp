#pragma once
// The link's work areas and the frame sum. Where things stand in a frame: codec/frame_layout.hpp.
#include <array>
#include <cstdint>
#include <span>

#include "codec/frame_layout.hpp"

namespace kalto {

constexpr std::size_t WorkAreaSize = 313;  // every work area of the link
constexpr std::size_t MaxReceive = 312;    // bytes one reception may store

using WorkArea = std::array<uint8_t, WorkAreaSize>;

// 16-bit sum of the first 259 bytes.
uint16_t FrameSum(std::span<const uint8_t> frame);
// Writes the sum of bytes 0..258 into bytes 259 and 260.
void SealFrame(std::span<uint8_t> frame);

}  // namespace kalto
