/*
 * Converts texts one character at a time, through its code point, between the scale's bytes and
 * UTF-8. Decoding maps a byte with CharacterOf and appends it with AppendUtf8. Encoding takes a
 * sequence with NextCharacter, looks up its byte with ByteOf and stops at the first one that
 * either refuses. The two pages differ only in bytes 0x80 to 0x9F, for which one table serves both
 * directions.
 */
#include "codec/scale_code_page.hpp"

#include <array>

namespace kalto {
namespace {

// Windows-1252 bytes 0x80 to 0x9F; the undefined ones keep their C1 control.
constexpr std::array<char32_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
constexpr unsigned char Cp1252HighFirst = 0x80;

char32_t CharacterOf(unsigned char byte, ScaleCodePage page) {
    if (page == ScaleCodePage::Cp1252 && byte >= Cp1252HighFirst && byte < Cp1252HighFirst + Cp1252High.size()) {
        return Cp1252High[byte - Cp1252HighFirst];
    }
    return byte;
}

std::optional<unsigned char> ByteOf(char32_t c, ScaleCodePage page) {
    if (page == ScaleCodePage::Latin1) {
        if (c <= 0xFF) return static_cast<unsigned char>(c);
        return std::nullopt;
    }
    // Code points 0x80 to 0x9F go to the search below: U+0081 is an entry and gives 0x81, but
    // U+0080 is in none and is refused, since byte 0x80 is taken by U+20AC.
    if (c < Cp1252HighFirst || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    for (std::size_t i = 0; i < Cp1252High.size(); ++i) {
        if (Cp1252High[i] == c) return static_cast<unsigned char>(Cp1252HighFirst + i);
    }
    return std::nullopt;
}

// Three bytes are enough here, as the highest character either page yields is U+2122. U+20AC
// becomes 0xE2 0x82 0xAC.
void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One UTF-8 sequence at text[i]: its character and length, or nothing when malformed
// (overlong forms, surrogates and values above U+10FFFF included).
std::optional<char32_t> NextCharacter(std::string_view text, std::size_t i, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[i]);
    char32_t c = 0;
    // The smallest value that needs this many bytes; a result below it is an overlong form, such
    // as 0xC0 0x80, which would give 0.
    char32_t least = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        length = 1;
        return std::nullopt;
    }
    if (i + length > text.size()) {
        length = text.size() - i;
        return std::nullopt;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            // The bad piece ends before the byte that does not continue it: 0xE2 0x41 0x42 gives
            // length 1, so 0x41 is not reported with it.
            length = k;
            return std::nullopt;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Here length stays that of the whole sequence, so the caller reports all its bytes.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    return c;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<ScaleCodePage> ScaleCodePageNamed(std::string_view name) {
    if (SameLetters(name, "cp1252")) return ScaleCodePage::Cp1252;
    if (SameLetters(name, "latin1")) return ScaleCodePage::Latin1;
    return std::nullopt;
}

const char* ScaleCodePageName(ScaleCodePage page) { return page == ScaleCodePage::Latin1 ? "latin1" : "cp1252"; }

std::string ScaleBytesToUtf8(std::string_view bytes, ScaleCodePage page) {
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) AppendUtf8(CharacterOf(static_cast<unsigned char>(b), page), out);
    return out;
}

ScaleEncoding Utf8ToScaleBytes(std::string_view utf8, ScaleCodePage page) {
    ScaleEncoding result;
    result.bytes.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 1;
        const std::optional<char32_t> c = NextCharacter(utf8, i, length);
        const std::optional<unsigned char> byte = c ? ByteOf(*c, page) : std::nullopt;
        if (!byte) {
            // Malformed bytes and a character the page lacks end the same way; the bytes converted
            // so far are dropped, so a failed result holds no partial text.
            result.badCharacter = std::string(utf8.substr(i, length));
            result.bytes.clear();
            return result;
        }
        result.bytes += static_cast<char>(*byte);
        i += length;
    }
    result.ok = true;
    return result;
}

}  // namespace kalto
