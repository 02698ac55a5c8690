#pragma once
// Integer helpers of the record layouts, in 32-bit arithmetic that wraps (never undefined).
#include <cstdint>

namespace kalto {

// ceil(a / b) for a > 0, 0 for a <= 0. Choice of ours: b <= 0 (outside the contract) gives 0.
int32_t CeilDiv(int32_t a, int32_t b);

}  // namespace kalto
