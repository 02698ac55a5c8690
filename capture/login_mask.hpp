#pragma once
// Captures never hold the login code: in a login or logout frame its four bytes become FF, and
// the sum moves by the same amount, so the sum's verdict stays what it was on the wire and the
// sum tells nothing about the code.
#include <cstdint>
#include <span>

namespace kalto {

inline constexpr uint8_t MaskedCodeByte = 0xFF;

// A frame as a datagram carries it (the sum only when the bytes reach it); true when masked.
bool MaskLoginCodeInFrame(std::span<uint8_t> frame);
// A serial packet carrying a login or logout frame; true when masked.
bool MaskLoginCodeInPacket(std::span<uint8_t> packet);

}  // namespace kalto
