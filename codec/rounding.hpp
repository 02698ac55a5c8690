#pragma once
// How a host's real number becomes a stored integer step count.
//
// Both lift the magnitude by 1e-7 in extended precision (x87 80-bit long double, 64-bit
// mantissa) before rounding, so a product that a double holds just below an integer or a half
// lands where the host meant it: 0.29 x 100 (28.999999999999996) truncates to 29, and
// 1.0005 x 1000 (1000.4999999999999) rounds to 1001. The sign is put back afterwards, so halves
// go away from zero: 2.5 gives 3, -2.5 gives -3.
//
// The x87 unit computes at whatever precision and rounding mode its control word says, and a
// host process may have set it to 53 bits (several compilers' start-up code does). The two
// functions switch to 64-bit precision and round-to-nearest for their few instructions and put
// the host's control word back, so the results do not depend on the host.
//
// Choices of ours: NaN gives 0; a result beyond the 32-bit range is clamped to it.
#include <cstdint>

namespace kalto {

// sign(x) x (|x| + 1e-7 rounded to the nearest integer, a tie to the even one).
int32_t RoundSigned(double x);

// sign(x) x (integer part of |x| + 1e-7).
int32_t TruncSigned(double x);

}  // namespace kalto
