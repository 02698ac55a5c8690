#pragma once
// The packed decimal of the session frames: two decimal digits to a byte (tens in the high
// nibble), and a number of eight digits as four such bytes with the least significant pair
// first. The login code and the broadcast scale numbers travel this way; the login clock as
// single pairs. (The record kinds' BCD fields, most significant digits first, are codec/bcd.hpp.)
#include <cstdint>
#include <span>

namespace kalto {

// value modulo 100 as one packed byte.
uint8_t PackedPair(int value);
// value modulo 10^8 into four bytes, least significant pair first.
void PutPackedLittle(std::span<uint8_t, 4> out, uint32_t value);
// The number four such bytes hold (digits above 9 read as they stand).
uint32_t ReadPackedLittle(std::span<const uint8_t, 4> bytes);

}  // namespace kalto
