/*
 * Finds the mark in a status block and turns the reversed weight field behind it into readable
 * text. WeightReading checks the length before it slices, so a short block gives nothing.
 */
#include "codec/status_block_layout.hpp"

#include <algorithm>
#include <cctype>

namespace kalto::statusblock {

bool HasMark(std::span<const uint8_t> block) {
    if (block.size() < MarkOffset + Mark.size()) return false;
    for (std::size_t k = 0; k < Mark.size(); ++k) {
        // Only the block's byte is lowered, so Mark itself must stay lower case.
        if (std::tolower(block[MarkOffset + k]) != Mark[k]) return false;
    }
    return true;
}

std::optional<std::string> WeightReading(std::span<const uint8_t> block) {
    if (block.size() < WeightFieldOffset + WeightFieldSize) return std::nullopt;
    if (!HasMark(block)) return std::nullopt;
    std::string field(block.begin() + WeightFieldOffset, block.begin() + WeightFieldOffset + WeightFieldSize);
    std::reverse(field.begin(), field.end());
    // A minus sign after the number (from the third character on) goes in front of it.
    if (const auto minus = field.find('-'); minus != std::string::npos && minus >= 2) {
        // "1.250-  " becomes "-1.250"; the blanks after the minus go too.
        field = "-" + field.substr(0, minus);
    }
    // Without a zero byte find gives npos, and the minimum keeps the whole length.
    field.resize(std::min(field.size(), field.find('\0')));
    return field;
}

}  // namespace kalto::statusblock
