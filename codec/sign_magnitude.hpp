#pragma once
// Signed 16-bit sign-and-magnitude field, low byte first: bits 14..0 the magnitude, bit 15 the
// sign. -5 is 0x05 0x80, 300 is 0x2C 0x01.
//
// Choice of ours: a magnitude above 32767 does not fit and is clamped to 32767 (keeping the
// sign), so a too-large shelf time stays as large as the field allows instead of wrapping
// into an unrelated small value.
#include <cstdint>
#include <span>

namespace kalto {

inline constexpr int32_t SignMagnitudeMax = 32767;

// Writes 2 bytes of out (fewer only when out is shorter).
void WriteSignMagnitude16(int32_t value, std::span<uint8_t> out);

// Reads bytes 0 and 1; a span shorter than 2 bytes reads as 0.
int32_t ReadSignMagnitude16(std::span<const uint8_t> bytes);

}  // namespace kalto
