#pragma once
// Whether a text is UTF-8: every byte part of a well-formed sequence (no overlong two-byte
// forms). Files that people edit are UTF-8; the scale's texts are 8-bit.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kalto {

// The line (from 1) of the first byte that is not part of a UTF-8 sequence; 0 when all are.
int FirstNonUtf8Line(std::string_view text);
// Whether the whole text is UTF-8.
inline bool IsUtf8(std::string_view text) { return FirstNonUtf8Line(text) == 0; }

// The longest start of text of at most n bytes that ends between two characters (a sequence
// is never cut in half).
std::size_t Utf8CutLength(std::string_view text, std::size_t n);
// Copies text into a host's place of size bytes with the ending zero, cut between characters
// when it does not fit; nothing for a null place or a size below 1.
void CopyUtf8Text(std::string_view text, char* out, int32_t size);

}  // namespace kalto
