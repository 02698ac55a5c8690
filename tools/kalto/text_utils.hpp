#pragma once
// Small text helpers of the tool: trimming, whole numbers, hex bytes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalto::cli {

std::string Trim(std::string_view text);
// ASCII letters in lower case.
std::string Lower(std::string text);
// Decimal digits only (an optional leading '-'), within 64 bits; nothing otherwise.
std::optional<int64_t> ParseWholeNumber(std::string_view text);
// Hex digits in pairs; blanks, ':' and '-' between bytes are allowed. Nothing for anything else.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text);
// The known name nearest to `unknown` ("UnitPrice" for "Price" or "unitprice"), or "".
std::string NearestName(const std::string& unknown, const std::vector<std::string>& known);
// Two upper-case hex digits a byte, no separator.
std::string HexLine(std::span<const uint8_t> bytes);
// Characters of UTF-8 text as a terminal shows them (one column each).
std::size_t Columns(std::string_view text);
// The words of one line of text on lines of at most `width` columns, broken at spaces only (a
// word wider than that stands alone on its line, whole).
std::vector<std::string> WrapWords(std::string_view text, std::size_t width);
// Each line of `text` after `prefix`; with a width, a longer one goes on over more lines that
// start with the prefix and two spaces, broken between words. A line break ends each.
std::string PrefixedLines(const std::string& prefix, const std::string& text, std::size_t width = 0);

}  // namespace kalto::cli
