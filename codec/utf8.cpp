/*
 * Checks UTF-8 by lead and continuation bytes, and cuts texts so that a copy into a limited buffer
 * keeps whole characters.
 */
#include "codec/utf8.hpp"

#include <cstring>

namespace kalto {

int FirstNonUtf8Line(std::string_view text) {
    int line = 1;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') ++line;
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // 0xC0 and 0xC1 could only start overlong forms. The length test must come before the loop
        // below, which reads up to text[i + length - 1].
        if (length == 0 || (length == 2 && c < 0xC2) || i + length > text.size()) return line;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return line;
        }
        i += length;
    }
    return 0;
}

std::size_t Utf8CutLength(std::string_view text, std::size_t n) {
    if (n >= text.size()) return text.size();
    // Back over continuation bytes to the start of the character that would be cut.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

void CopyUtf8Text(std::string_view text, char* out, int32_t size) {
    if (out == nullptr || size <= 0) return;
    // One byte is kept for the zero: a two-byte character with size 2 is cut to nothing, leaving
    // an empty text.
    const std::size_t n = Utf8CutLength(text, static_cast<std::size_t>(size) - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace kalto
