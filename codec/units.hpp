#pragma once
// The two constant tables indexed by a weight-unit index 0..12.
//
// UnitDivisor[u]: stored steps in one unit of the host's value (a host weight x is stored as
// RoundSigned(x x UnitDivisor[u]), a stored weight w reported as w / UnitDivisor[u]).
// UnitFormat[u]: the printf format of a host weight in unit u, width 6, as many decimals as the
// divisor has zeros.
//
// A unit index comes from a host record or from a nibble the scale sends (0..15), so it can lie
// outside the tables. Never index the arrays with an unchecked value: test IsValidUnit, or use
// the accessors below with the fallback that the calling record's own rule names (the sale
// upload, for instance, reads an index above 12 as 4).
#include <array>
#include <cstdint>

namespace kalto {

inline constexpr int32_t UnitCount = 13;

inline constexpr std::array<int32_t, UnitCount> UnitDivisor = {1, 1, 1, 1, 1000, 10, 1000, 1, 1, 1, 1000, 10, 1000};

inline constexpr std::array<const char*, UnitCount> UnitFormat = {"%6.0f", "%6.0f", "%6.0f", "%6.0f", "%6.3f",
                                                                  "%6.1f", "%6.3f", "%6.0f", "%6.0f", "%6.0f",
                                                                  "%6.3f", "%6.1f", "%6.3f"};

constexpr bool IsValidUnit(int32_t unit) { return unit >= 0 && unit < UnitCount; }

// UnitDivisor[unit], or `fallback` for an index outside the table.
constexpr int32_t UnitDivisorOr(int32_t unit, int32_t fallback) {
    return IsValidUnit(unit) ? UnitDivisor[static_cast<std::size_t>(unit)] : fallback;
}

// UnitFormat[unit], or `fallback` for an index outside the table.
constexpr const char* UnitFormatOr(int32_t unit, const char* fallback) {
    return IsValidUnit(unit) ? UnitFormat[static_cast<std::size_t>(unit)] : fallback;
}

}  // namespace kalto
