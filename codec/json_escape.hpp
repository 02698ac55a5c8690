#pragma once
// Texts between the quotation marks of the JSON texts the library writes: the one escaper of
// the uploads' house layout (codec/json_writer) and of the handle API's records
// (session/json_fields), with the rule that differs as an explicit choice.
//
// '"' and '\' always take a backslash in front. Then, by the rules:
// - JsonEscapes::QuoteAndBackslash: nothing else; every other byte, line breaks and bytes above
//   0x7F included, is written as it is.
// - JsonEscapes::AndZero: also the zero character, as \u0000.
// - JsonEscapes::AndControls: also every byte below 0x20: \n, \r and \t for those three, the
//   others as \u00XX (lower-case hex; the zero character as \u0000). Bytes from 0x7F up are
//   written as they are.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kalto {

enum class JsonEscapes : uint8_t { QuoteAndBackslash, AndZero, AndControls };

// Whether the rules write the byte otherwise than as it is.
constexpr bool IsEscaped(char c, JsonEscapes rules) {
    if (c == '"' || c == '\\') return true;
    if (rules == JsonEscapes::AndControls) return static_cast<unsigned char>(c) < 0x20;
    return rules == JsonEscapes::AndZero && c == '\0';
}

// The most bytes the escaped text takes.
std::size_t EscapedRoom(std::string_view text, JsonEscapes rules);
// Writes the escaped text at out (no quotation marks around it); where it ends.
char* PutEscaped(std::string_view text, JsonEscapes rules, char* out);
void AppendEscaped(std::string_view text, JsonEscapes rules, std::string& out);

// Whether text is ASCII (no byte above 0x7F) and the rules write it as it is. Eight bytes at a
// time, so a short text costs a step or two and no branch per byte; inline, as the writers ask
// it of nearly every text.
inline bool IsPlainAscii(std::string_view text, JsonEscapes rules) {
    constexpr uint64_t Ones = 0x0101010101010101u;
    constexpr uint64_t Highs = 0x8080808080808080u;
    // Non-zero when some byte of w is below n (for the bytes without their high bit; those are
    // found apart). Below 1 is a zero byte; below 0 none.
    const auto hasBelow = [](uint64_t w, uint64_t n) { return (w - Ones * n) & ~w & Highs; };
    const uint64_t escapedBelow = rules == JsonEscapes::AndControls ? 0x20 : rules == JsonEscapes::AndZero ? 1 : 0;
    const uint64_t quotes = Ones * '"';
    const uint64_t backslashes = Ones * '\\';
    const auto special = [&](uint64_t w) {
        return (w & Highs) | hasBelow(w ^ quotes, 1) | hasBelow(w ^ backslashes, 1) | hasBelow(w, escapedBelow);
    };
    uint64_t found = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        found |= special(w);
    }
    if (i < text.size()) {
        uint64_t w = Ones * ' ';  // the tail padded with spaces, which need nothing
        std::memcpy(&w, text.data() + i, text.size() - i);
        found |= special(w);
    }
    return found == 0;
}

}  // namespace kalto
