#include "codec/json_escape.hpp"

#include <cstring>

namespace kalto {
namespace {

constexpr std::size_t UnicodeEscapeSize = 6;  // \u00XX

char* PutUnicodeEscape(unsigned char byte, char* out) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::memcpy(out, "\\u00", 4);
    out[4] = Hex[byte >> 4];
    out[5] = Hex[byte & 15];
    return out + UnicodeEscapeSize;
}

char* PutShortEscape(char letter, char* out) {
    out[0] = '\\';
    out[1] = letter;
    return out + 2;
}

}  // namespace

std::size_t EscapedRoom(std::string_view text, JsonEscapes rules) {
    // Each byte stays one byte or takes a backslash; one written as \u00XX takes six.
    return text.size() * (rules == JsonEscapes::QuoteAndBackslash ? 2 : UnicodeEscapeSize);
}

char* PutEscaped(std::string_view text, JsonEscapes rules, char* out) {
    for (const char c : text) {
        if (!IsEscaped(c, rules)) {
            *out++ = c;
            continue;
        }
        switch (c) {
            case '"':
            case '\\':
                *out++ = '\\';
                *out++ = c;
                break;
            case '\n': out = PutShortEscape('n', out); break;
            case '\r': out = PutShortEscape('r', out); break;
            case '\t': out = PutShortEscape('t', out); break;
            default: out = PutUnicodeEscape(static_cast<unsigned char>(c), out); break;  // \u0000 among them
        }
    }
    return out;
}

void AppendEscaped(std::string_view text, JsonEscapes rules, std::string& out) {
    const std::size_t before = out.size();
    out.resize(before + EscapedRoom(text, rules));
    const char* end = PutEscaped(text, rules, out.data() + before);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace kalto
