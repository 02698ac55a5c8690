#pragma once
// The unit of every exchange with the scale.
//
//   offset  size  field
//   0       1     command
//   1       2     argument, low byte first
//   3       256   payload
//   259     2     sum of bytes 0..258 as unsigned bytes, low byte first
#include <array>
#include <cstdint>
#include <span>

namespace kalto {

constexpr std::size_t WorkAreaSize = 313;     // every work area of the link
constexpr std::size_t FrameSize = 261;
constexpr std::size_t FramePayloadOffset = 3;
constexpr std::size_t PayloadSize = 256;      // the part of Payload that travels
constexpr std::size_t FrameSumOffset = 259;
constexpr std::size_t MaxReceive = 312;       // bytes one reception may store
constexpr uint8_t ReplyAck = 0x02;
constexpr uint8_t ReplyRefuse = 0x55;

using WorkArea = std::array<uint8_t, WorkAreaSize>;

// 16-bit sum of the first 259 bytes.
uint16_t FrameSum(std::span<const uint8_t> frame);
// Writes the sum of bytes 0..258 into bytes 259 and 260.
void SealFrame(std::span<uint8_t> frame);

}  // namespace kalto
