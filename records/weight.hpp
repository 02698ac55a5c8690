#pragma once
// The live weight, read from the text the scale puts into its status block
// (codec/status_block_layout.hpp): the mark "{Wei" in any mix of letter case, then the weight
// field with the weight's characters in reverse order (a minus sign follows the digits).
//
// The field is put back into reading order, a minus sign standing after the number (at
// position 3 or later) moves to the front and what follows it is dropped, and the text up to
// its first zero byte is read as a number with the host system's decimal separator.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "codec/status_block_layout.hpp"
#include "link/corvo_comm.hpp"

namespace kalto {

// The weight text begins with the status block's mark.
inline constexpr std::size_t WeightMarkOffset = statusblock::MarkOffset;
inline constexpr std::size_t WeightFieldOffset = statusblock::WeightFieldOffset;
inline constexpr std::size_t WeightFieldSize = statusblock::WeightFieldSize;

// A number in the host's manner: blanks around it allowed, an optional sign, digits with
// `decimalSeparator` as the point, an optional exponent. Nothing when the text is no number.
std::optional<double> ReadHostNumber(std::string_view text, char decimalSeparator);

// The weight a status block shows: nothing without the mark; 0.0 when the field holds no number.
std::optional<double> WeightFromStatusBlock(std::span<const uint8_t> block, char decimalSeparator);

// Stores 0.0, requests the status block and stores the weight it shows. 0 when the block came
// with the mark, -1 otherwise.
int32_t ReadLiveWeight(TCorvoComm& link, char decimalSeparator, double& weight);

}  // namespace kalto
