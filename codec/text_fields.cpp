/*
 * Puts texts into fixed-width record fields and reads them back. Both writers copy first and then
 * fill the rest, so no old byte stays in the field. The readers return views into the field
 * itself, valid only while its bytes live unchanged.
 */
#include "codec/text_fields.hpp"

#include <algorithm>

namespace kalto {

namespace {

std::size_t CopyText(std::span<uint8_t> field, std::string_view text) {
    const std::size_t n = std::min(field.size(), text.size());
    std::transform(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), field.begin(),
                   [](char c) { return static_cast<uint8_t>(c); });
    return n;
}

}  // namespace

void WriteSpaceFilled(std::span<uint8_t> field, std::string_view text) {
    const std::size_t n = CopyText(field, text);
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), TextFill);
}

void WriteTerminatedSpaceFilled(std::span<uint8_t> field, std::string_view text) {
    const std::size_t n = CopyText(field, text);
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), TextFill);
    // The zero replaces the first fill space, so "A " in 5 bytes is 41 20 00 20 20 and
    // ReadSpaceFilled gives its own trailing space back. A text that fills the field gets no zero.
    if (n > 0 && n < field.size()) {
        field[n] = 0;
    }
}

void TrailingSpacesToZero(std::span<uint8_t> field) {
    for (auto it = field.rbegin(); it != field.rend() && *it == TextFill; ++it) {
        *it = 0;
    }
}

std::string_view TextUpToZero(std::span<const uint8_t> field) {
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    return {reinterpret_cast<const char*>(field.data()), static_cast<std::size_t>(end - field.begin())};
}

std::string_view ReadSpaceFilled(std::span<const uint8_t> field) {
    // Only the spaces at the end of the field are trailing ones; spaces in front of an inner
    // zero byte stay part of the text.
    const auto lastText = std::find_if(field.rbegin(), field.rend(), [](uint8_t b) { return b != TextFill; });
    // The distance from rend counts the bytes up to the last non-space; a field of spaces gives 0
    // and an empty view.
    return TextUpToZero(field.first(static_cast<std::size_t>(field.rend() - lastText)));
}

}  // namespace kalto
