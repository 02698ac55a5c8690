#include "tools/kalto/decimal_text.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "codec/units.hpp"

namespace kalto::cli {

std::optional<double> ParseDecimalText(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "-" and "." do not.
    if (digits == 0 || i != text.size()) return std::nullopt;
    // Only digits, a sign and a point remain: strtod reads them alike in every locale that
    // uses '.', and the tool never changes the C locale.
    return std::strtod(std::string(text).c_str(), nullptr);
}

std::optional<int64_t> ExactSteps(double value, int decimals) {
    const double scaled = value * std::pow(10.0, decimals);
    // Below 9e15 a double still holds every whole number exactly, and the cast to int64_t cannot
    // overflow.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9e15) return std::nullopt;
    const double steps = std::round(scaled);
    // The tolerance absorbs binary rounding: 2.49 with 2 decimals gives 249, while 2.495 lands
    // near 249.5 and yields nothing.
    if (std::fabs(scaled - steps) > 1e-6) return std::nullopt;
    return static_cast<int64_t>(steps);
}

std::string FixedText(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string out = text;
    // Small negatives round to zero but keep their sign: -0.001 with 2 decimals prints "-0.00",
    // which becomes "0.00".
    if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    return out;
}

nlohmann::ordered_json StepsAsJson(int64_t steps, int decimals) {
    const double value = static_cast<double>(steps) / std::pow(10.0, decimals);
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9e15)
        return nlohmann::ordered_json(static_cast<int64_t>(value));
    return nlohmann::ordered_json(value);
}

int PriceDecimals(int32_t position) { return position < 0 ? 0 : position > 9 ? 9 : position; }

int ItemWeightDecimals(int32_t unit) {
    // An unknown unit falls back to divisor 1, so 0 decimals.
    const int32_t divisor = UnitDivisorOr(unit, 1);
    return divisor == 1000 ? 3 : divisor == 10 ? 1 : 0;
}

}  // namespace kalto::cli
