#pragma once
// The weight the simulated scale shows, as it travels in the status block
// (codec/status_block_layout.hpp): the mark "{Wei", three bytes the driver does not read
// ("ght"), the 8-character weight field in reverse order, and a closing "}".
//
// In reading order the field holds a positive weight right-aligned ("   1.500"), a negative one
// as its magnitude followed by a minus sign, left-aligned ("1.500-  "), and nothing (spaces)
// while the weight is unstable.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "codec/status_block_layout.hpp"

namespace kalto::sim {

class WeightStore {
public:
    WeightStore() { SetWeight(0.0); }

    static constexpr std::size_t TextOffset = statusblock::WeightTextOffset;
    static constexpr std::size_t TextSize = statusblock::WeightTextSize;
    static constexpr std::size_t FieldSize = statusblock::WeightFieldSize;

    // The weight with `decimals` decimals, "." as the point.
    void SetWeight(double weight, int decimals = 3);
    // The field blank, as while the scale settles.
    void SetUnstable();

    std::string mark = "{Wei";  // 4 characters; tests change its case or break it

    // Writes the 16 bytes of the weight text into a status block.
    void WriteText(std::span<uint8_t> block) const;

private:
    std::array<uint8_t, FieldSize> field{};  // as on the wire: reversed
};

}  // namespace kalto::sim
