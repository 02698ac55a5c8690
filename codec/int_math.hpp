#pragma once
// Integer helpers of the record layouts, in 32-bit arithmetic that wraps (never undefined).
#include <cstdint>

namespace kalto {

// base to the power |exponent| (wrapping modulo 2^32); for a negative exponent 1 div that power
// (integer division, so IntPower(10, -2) = 0). Choice of ours: where that power is 0
// (base 0, or a wrap to 0) the result is 0 instead of a division by zero.
int32_t IntPower(int32_t base, int32_t exponent);

// ceil(a / b) for a > 0, 0 for a <= 0. Choice of ours: b <= 0 (outside the contract) gives 0.
int32_t CeilDiv(int32_t a, int32_t b);

}  // namespace kalto
