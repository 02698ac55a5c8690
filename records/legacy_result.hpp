#pragma once
// What a legacy record operation answers for one exchange: 0 when the exchange got what it was
// sent for, LegacyFailure (-1) when not; the link's Outcome says how it ended.
#include <cstdint>

#include "link/outcome.hpp"

namespace kalto {

inline constexpr int32_t LegacyFailure = -1;

constexpr int32_t LegacyResult(Outcome o) { return Ok(o) ? 0 : LegacyFailure; }

}  // namespace kalto
