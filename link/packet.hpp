#pragma once
// The serial form of a CommandFrame: a 302-byte packet in which every byte between the start
// byte and the end marker has bit 7 set, so that no control byte (0x02, 0x03, 0x04, 0x11, 0x13,
// 0x55) can appear inside it.
//
//   offset           size  content
//   0                1     0x03, start
//   1+8g .. 7+8g     7     frame bytes 7g .. 7g+6 (g = 0..36), low 7 bits, bit 7 set
//   8+8g             1     bit i = bit 7 of frame byte 7g+i; bit 7 set
//   297              1     frame byte 259 (sum, low), low 7 bits, bit 7 set
//   298              1     frame byte 260 (sum, high), low 7 bits, bit 7 set
//   299              1     bit 0 / bit 1 = bit 7 of frame bytes 259 / 260; bit 7 set
//   300              1     0x04, end
//   301              1     0xFF
#include <cstddef>
#include <cstdint>
#include <span>

namespace kalto {

constexpr std::size_t PacketSize = 302;
constexpr std::size_t PacketReplySize = 301;  // a data reply is complete with these many bytes
constexpr uint8_t PacketStart = 0x03;
constexpr uint8_t PacketEnd = 0x04;
constexpr uint8_t PacketTail = 0xFF;
constexpr std::size_t PacketSumOffset = 297;  // the sum's bytes 297..299, as above

constexpr std::size_t PacketSumLowOffset = PacketSumOffset;
constexpr std::size_t PacketSumHighOffset = PacketSumOffset + 1;
constexpr std::size_t PacketSumBitsOffset = PacketSumOffset + 2;  // bit 0: the sum's low byte's bit 7, bit 1: the high's
constexpr std::size_t PacketEndOffset = 300;
constexpr std::size_t PacketTailOffset = 301;
constexpr uint8_t PacketHighBit = 0x80;
constexpr uint8_t PacketLow7 = 0x7F;
constexpr uint8_t PacketSumLowBit = 0x01;
constexpr uint8_t PacketSumHighBit = 0x02;

// Where frame byte j (0..258) travels: its low 7 bits, and the byte and bit of its bit 7.
constexpr std::size_t PacketGroupSize = 7;
constexpr std::size_t PacketGroupStride = 8;
constexpr std::size_t PacketDataOffset(std::size_t j) {
    return 1 + PacketGroupStride * (j / PacketGroupSize) + j % PacketGroupSize;
}
constexpr std::size_t PacketBitsOffset(std::size_t j) {
    return PacketGroupStride + PacketGroupStride * (j / PacketGroupSize);
}
constexpr uint8_t PacketBitOf(std::size_t j) { return static_cast<uint8_t>(1u << (j % PacketGroupSize)); }

// Spreads the first 261 bytes of frame over the first 302 bytes of packet.
void EncodePacket(std::span<const uint8_t> frame, std::span<uint8_t> packet);

// Rebuilds the 261-byte frame from bytes 1..299 of packet (clearing frame's first 261 bytes
// first). Returns true when the sum in the packet does not match the rebuilt bytes (SumError).
bool DecodePacket(std::span<const uint8_t> packet, std::span<uint8_t> frame);

}  // namespace kalto
