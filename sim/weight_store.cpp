/*
 * Formats a weight into the reversed field that WriteText later copies into a status block.
 */
#include "sim/weight_store.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kalto::sim {

void WeightStore::SetWeight(double weight, int decimals) {
    char digits[32] = {};
    std::snprintf(digits, sizeof digits, "%.*f", std::clamp(decimals, 0, 6), std::fabs(weight));
    std::string shown(digits);
    if (weight < 0) shown += '-';
    // Longer text keeps its first 8 characters, so the pad's length below cannot wrap below zero.
    shown.resize(std::min(shown.size(), FieldSize));
    // Reading order: positive right-aligned, negative (minus behind) left-aligned.
    const std::string pad(FieldSize - shown.size(), ' ');
    // 1.5 with 3 decimals reads "   1.500" and is stored as "005.1   "; -1.5 reads "1.500-  " and
    // is stored as "  -005.1".
    const std::string reading = weight < 0 ? shown + pad : pad + shown;
    std::reverse_copy(reading.begin(), reading.end(), field.begin());
}

void WeightStore::SetUnstable() { field.fill(' '); }

void WeightStore::WriteText(std::span<uint8_t> block) const {
    constexpr std::size_t markSize = statusblock::Mark.size();
    constexpr std::size_t fieldAt = statusblock::WeightFieldOffset - TextOffset;
    auto text = block.subspan(TextOffset, TextSize);
    std::fill(text.begin(), text.end(), uint8_t{0});
    // A longer mark is cut so it cannot run into the bytes after it; a shorter one leaves zeros
    // from the fill.
    std::copy_n(mark.begin(), std::min(mark.size(), markSize), text.begin());
    text[markSize] = 'g';
    text[markSize + 1] = 'h';
    text[markSize + 2] = 't';
    std::copy(field.begin(), field.end(), text.begin() + fieldAt);
    text[statusblock::WeightTextEndOffset - TextOffset] = '}';
}

}  // namespace kalto::sim
