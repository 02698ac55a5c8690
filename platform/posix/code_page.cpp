#include "platform/code_page.hpp"

#include <cstdint>

namespace kalto {

namespace {

constexpr char Unmappable = '?';

// Length of the UTF-8 sequence that starts with `lead`, 0 for a byte that cannot start one.
std::size_t SequenceLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Bytes below 0x80 at the start of text: the same in both forms.
std::size_t AsciiRunLength(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && static_cast<uint8_t>(text[n]) < 0x80) ++n;
    return n;
}

}  // namespace

void AppendAnsiAsUtf8(std::string_view ansi, std::string& out) {
    out.reserve(out.size() + ansi.size() * 2);
    std::size_t i = 0;
    while (i < ansi.size()) {
        // A run of ASCII bytes goes across in one append.
        const std::size_t run = AsciiRunLength(ansi.substr(i));
        out.append(ansi.data() + i, run);
        i += run;
        if (i == ansi.size()) break;
        const auto b = static_cast<uint8_t>(ansi[i++]);
        out.push_back(static_cast<char>(0xC0 | (b >> 6)));
        out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
}

void AppendUtf8AsAnsi(std::string_view utf8, std::string& out) {
    out.reserve(out.size() + utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t run = AsciiRunLength(utf8.substr(i));
        out.append(utf8.data() + i, run);
        i += run;
        if (i == utf8.size()) break;
        const auto lead = static_cast<uint8_t>(utf8[i]);
        std::size_t length = SequenceLength(lead);
        bool complete = length != 0 && i + length <= utf8.size();
        for (std::size_t k = 1; complete && k < length; ++k) {
            complete = (static_cast<uint8_t>(utf8[i + k]) & 0xC0) == 0x80;
        }
        if (!complete) {
            out.push_back(Unmappable);  // a malformed byte: skip it alone
            ++i;
            continue;
        }
        if (length == 1) {
            out.push_back(utf8[i]);
        } else if (length == 2 && lead <= 0xC3) {
            out.push_back(static_cast<char>(((lead & 0x03) << 6) | (static_cast<uint8_t>(utf8[i + 1]) & 0x3F)));
        } else {
            out.push_back(Unmappable);  // a character above U+00FF, one mark per UTF-16 unit
            if (length == 4) {
                out.push_back(Unmappable);
            }
        }
        i += length;
    }
}

}  // namespace kalto
