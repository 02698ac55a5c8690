#pragma once
// Packed decimal (BCD) fields: two decimal digits a byte, the most significant byte first and in
// each byte the more significant digit in the high nibble. A field of d digits takes
// BcdSize(d) = ceil(d/2) bytes and uses every digit position of them.
//
// Choices of ours:
// - The fields hold values of 0 or more. IntToBcd stores a negative value as 0 (all zero bytes):
//   a negative price or weight is a fault upstream, and 0 is the value a reader can tell apart.
// - A span shorter than the digit count asks for limits the field to the span: nothing is ever
//   read or written beyond it. A digit count of 0 or less is an empty field (reads as 0).
// - A nibble above 9 is no digit: the number readers count it as 0.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kalto {

// Bytes taken by a field of `digits` digits: ceil(digits/2), 0 for 0 or fewer digits.
constexpr std::size_t BcdSize(int digits) { return digits > 0 ? static_cast<std::size_t>((digits + 1) / 2) : 0; }

// Writes BcdSize(digits) bytes: value mod 10^(2 x bytes), right-aligned.
void IntToBcd(int32_t value, int digits, std::span<uint8_t> out);

// Reads BcdSize(digits) bytes; 32-bit arithmetic, so 10 digits above 2147483647 wrap modulo 2^32.
int32_t BcdToInt(std::span<const uint8_t> bytes, int digits);

// BcdToInt(bytes, 6).
int32_t Bcd3ToInt(std::span<const uint8_t> bytes);

// The digits of the field as text, leading zeros removed ("" for a zero field). Every nibble
// becomes one character 0x30 + nibble, so a nibble above 9 gives one of ':' to '?'.
// An odd digit count still yields all 2 x BcdSize(digits) digits of the bytes.
std::string BcdToDigits(std::span<const uint8_t> bytes, int digits);

// The inverse for a text of digits: the first min(digits, length) characters, right-aligned
// into BcdSize(digits) bytes, unused leading bytes 0. The text ends at its end or at its first
// zero character. Characters are not validated: each enters its nibble as (character - 0x30),
// the byte taken modulo 256, exactly as the scale's own tools pack them.
void DigitsToBcd(std::string_view text, int digits, std::span<uint8_t> out);

// Removes the leading run of `ch` in place.
void TrimLeadingChar(std::string& text, char ch);

// One packed byte as (high nibble) x 10 + (low nibble), no check: 0 to 165.
constexpr int32_t BcdByteToInt(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

}  // namespace kalto
