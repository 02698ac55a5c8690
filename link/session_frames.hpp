#pragma once
// Login and logout frames carry the login code, a secret that the trace and captures hide. This
// says where its bytes (and, for the text trace, the sum that would tell their sum) sit: frame bytes 3..6; in the serial packet those travel at 4..7 and their
// high bits in byte 8 (with those of the frame's bytes 0..2).
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/frame_layout.hpp"
#include "link/packet.hpp"

namespace kalto {

struct ByteRange {
    std::size_t first = 1;
    std::size_t last = 0;  // empty when last < first
    bool Contains(std::size_t i) const { return i >= first && i <= last; }
};

inline constexpr ByteRange LoginCodeFrameBytes{LoginCodeOffset, LoginCodeOffset + LoginCodeSize - 1};
inline constexpr ByteRange LoginCodePacketBytes{PacketDataOffset(LoginCodeOffset),
                                                PacketBitsOffset(LoginCodeOffset + LoginCodeSize - 1)};
// One range: the four code bytes share one group of seven, so their bits byte follows them.
static_assert(PacketBitsOffset(LoginCodeOffset) == LoginCodePacketBytes.last);
// The frame's sum tells the sum of the code's bytes (every other byte of the frame is shown), so
// the text trace hides it as well: frame bytes 259..260, packet bytes 297..299.
inline constexpr ByteRange LoginSumFrameBytes{FrameSumOffset, FrameSumOffset + 1};
inline constexpr ByteRange LoginSumPacketBytes{PacketSumLowOffset, PacketSumBitsOffset};

// A frame (or datagram) whose header is command 14 with argument 1 (login) or 2 (logout).
bool IsSessionFrame(std::span<const uint8_t> bytes);
// A serial packet that carries such a frame.
bool IsSessionPacket(std::span<const uint8_t> bytes);

}  // namespace kalto
