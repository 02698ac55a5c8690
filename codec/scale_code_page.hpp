#pragma once
// The scale's 8-bit code page and UTF-8, for the handle API's texts. The scale stores one byte
// per character; which characters its bytes stand for is a setting of the scale: Windows-1252
// (the default) or ISO 8859-1.
//
// Decoding never fails: every byte stands for a character (the five bytes Windows-1252 leaves
// undefined, 0x81 0x8D 0x8F 0x90 0x9D, stand for the C1 controls of the same number, as
// Windows itself maps them). Encoding refuses a text holding a character the code page lacks,
// or bytes that are no UTF-8: nothing is ever stored as '?'.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalto {

enum class ScaleCodePage : uint8_t { Cp1252, Latin1 };

// "cp1252" or "latin1" (any letter case); nothing for another name.
std::optional<ScaleCodePage> ScaleCodePageNamed(std::string_view name);
const char* ScaleCodePageName(ScaleCodePage page);

// The scale's bytes as UTF-8.
std::string ScaleBytesToUtf8(std::string_view bytes, ScaleCodePage page);

struct ScaleEncoding {
    std::string bytes;  // the text in the code page, when ok
    bool ok = false;
    std::string badCharacter;  // the first character that cannot be stored (UTF-8), or the
                               // bytes that are no UTF-8
};
ScaleEncoding Utf8ToScaleBytes(std::string_view utf8, ScaleCodePage page);

}  // namespace kalto
