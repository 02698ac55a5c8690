#pragma once
// Whether a text is UTF-8: every byte part of a well-formed sequence (no overlong two-byte
// forms). Files that people edit are UTF-8; the scale's texts are 8-bit.
#include <string_view>

namespace kalto {

// The line (from 1) of the first byte that is not part of a UTF-8 sequence; 0 when all are.
int FirstNonUtf8Line(std::string_view text);

}  // namespace kalto
