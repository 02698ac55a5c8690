#pragma once
// Where things stand in a frame, the unit of every exchange with the scale, and in the frames
// of the session (login and logout).
//
//   offset  size  field
//   0       1     command (codec/protocol_commands.hpp)
//   1       2     argument, low byte first (codec/protocol_arguments.hpp)
//   3       256   payload
//   259     2     sum of bytes 0..258 as unsigned bytes, low byte first
//
// Replies: a frame of data, or a single byte that acknowledges or refuses.
#include <cstddef>
#include <cstdint>

namespace kalto {

constexpr std::size_t FrameSize = 261;
constexpr std::size_t FrameCommandOffset = 0;
constexpr std::size_t FrameArgumentOffset = 1;
constexpr std::size_t FramePayloadOffset = 3;
constexpr std::size_t PayloadSize = 256;  // the part of Payload that travels
constexpr std::size_t FrameSumOffset = 259;

constexpr uint8_t ReplyAck = 0x02;
constexpr uint8_t ReplyRefuse = 0x55;

// The login frame (CmdMemory, ArgLogin); the logout frame carries only the code.
constexpr std::size_t LoginCodeOffset = 3;  // 4 bytes, packed decimal, low byte first
constexpr std::size_t LoginCodeSize = 4;
constexpr std::size_t LoginClockOffset = 7;       // year, month, day, hour, minute, second, packed
constexpr std::size_t LoginSpeedOffset = 13;      // the speed code the link works at
constexpr std::size_t LoginScaleTypeOffset = 14;  // broadcast: the scales' memory size
constexpr std::size_t LoginScalesOffset = 35;     // broadcast: 56 scale numbers of 4 bytes
constexpr uint8_t LoginScaleType1024 = 0x5A;
constexpr uint8_t LoginScaleType5120 = 0xA5;

}  // namespace kalto
