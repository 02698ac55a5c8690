#pragma once
// Decimal numbers as the record files write them: "." as the point, no exponent, no thousands
// separator; and the exact step counts the scale stores for them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kalto::cli {

// "-12", "21.90", "0.015"; nothing for "2,49", "1e3", "" or "12a".
std::optional<double> ParseDecimalText(std::string_view text);

// value x 10^decimals when that is a whole number (within a millionth of a step); nothing else.
std::optional<int64_t> ExactSteps(double value, int decimals);

// Fixed-point text with `decimals` decimals ("21.90", "0.015", "5"); -0 prints as 0.
std::string FixedText(double value, int decimals);

// The JSON number of `steps` steps of `decimals` decimals: an integer when it is whole (3, not
// 3.0), else the double nearest to steps / 10^decimals.
nlohmann::ordered_json StepsAsJson(int64_t steps, int decimals);

// Decimals of a price with the [Decimal] Position setting, kept to 0..9.
int PriceDecimals(int32_t position);

// Decimals of a weight in an item's weight unit (0, 1 or 3), by the unit table.
int ItemWeightDecimals(int32_t unit);

}  // namespace kalto::cli
