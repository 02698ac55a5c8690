#pragma once
// Fixed-width text fields of the wire records. Bytes pass unchanged whatever their values: the
// library converts no record text between character sets.
//
// Wire form: the text's bytes, then spaces (0x20) to the end of the field, no terminator; a
// longer text is cut to the field. Read back: trailing spaces become zero bytes and the text
// ends at the first zero byte.
#include <cstdint>
#include <span>
#include <string_view>

namespace kalto {

inline constexpr uint8_t TextFill = 0x20;
// A record slot whose first byte is this is empty.
inline constexpr uint8_t EmptySlotMark = 0xFF;

// The text's bytes up to the field's width, then spaces.
void WriteSpaceFilled(std::span<uint8_t> field, std::string_view text);

// The text's bytes (at most field width), then one zero byte when there is room for it, then
// spaces: the form of the nutrition names and titles. An empty text gives spaces only.
void WriteTerminatedSpaceFilled(std::span<uint8_t> field, std::string_view text);

// In place: from the last byte backwards, each space becomes a zero byte, up to the first byte
// that is no space. Spaces inside the text stay.
void TrailingSpacesToZero(std::span<uint8_t> field);

// The bytes of a field up to its first zero byte (the whole field when it has none).
std::string_view TextUpToZero(std::span<const uint8_t> field);

// The text a field reads back as: trailing spaces removed, ending at the first zero byte.
std::string_view ReadSpaceFilled(std::span<const uint8_t> field);

}  // namespace kalto
