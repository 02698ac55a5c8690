/*
 * Computes powers by repeated squaring and quotients rounded up, in steps chosen so that signed
 * overflow cannot occur.
 */
#include "codec/int_math.hpp"

namespace kalto {

int32_t IntPower(int32_t base, int32_t exponent) {
    // Square-and-multiply gives the same value modulo 2^32 as |exponent| multiplications.
    uint32_t result = 1;
    uint32_t factor = static_cast<uint32_t>(base);
    // Negating as unsigned also gives the magnitude of INT32_MIN, whose signed negation would
    // overflow.
    uint32_t remaining = exponent < 0 ? 0u - static_cast<uint32_t>(exponent) : static_cast<uint32_t>(exponent);
    while (remaining != 0) {
        if ((remaining & 1) != 0) {
            result *= factor;
        }
        factor *= factor;
        remaining >>= 1;
    }
    const auto power = static_cast<int32_t>(result);
    if (exponent >= 0) {
        return power;
    }
    if (power == 0) {
        return 0;
    }
    return 1 / power;
}

int32_t CeilDiv(int32_t a, int32_t b) {
    if (a <= 0 || b <= 0) {
        return 0;
    }
    // 7 by 3 gives 2 + 1 = 3; adding b - 1 to a beforehand could overflow.
    return a / b + (a % b != 0 ? 1 : 0);
}

}  // namespace kalto
