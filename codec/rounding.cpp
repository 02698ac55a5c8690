#include "codec/rounding.hpp"

#include <cmath>
#include <limits>

namespace kalto {

namespace {

constexpr long double Lift = 1e-7L;

enum class Step { Round, Truncate };

#if defined(__i386__) || defined(__x86_64__)
// The x87 control word: bits 8-9 precision (11 = 64-bit mantissa), bits 10-11 rounding (00 = nearest).
constexpr uint16_t PrecisionBits = 0x0300;
constexpr uint16_t RoundingBits = 0x0C00;

// The empty asm statements with a memory operand pin the arithmetic between the two loads of
// the control word: the compiler may not move it across them.
long double LiftedInteger(double x, Step step) {
    uint16_t hostWord = 0;
    __asm__ volatile("fnstcw %0" : "=m"(hostWord));
    const uint16_t ownWord = static_cast<uint16_t>((hostWord & ~RoundingBits) | PrecisionBits);
    __asm__ volatile("fldcw %0" : : "m"(ownWord));
    long double value = std::fabs(static_cast<long double>(x));
    __asm__ volatile("" : "+m"(value));
    value += Lift;
    value = step == Step::Round ? std::nearbyintl(value) : std::truncl(value);
    __asm__ volatile("" : "+m"(value));
    __asm__ volatile("fldcw %0" : : "m"(hostWord));
    return value;
}
#else
long double LiftedInteger(double x, Step step) {
    const long double value = std::fabs(static_cast<long double>(x)) + Lift;
    return step == Step::Round ? std::nearbyintl(value) : std::truncl(value);
}
#endif

int32_t ClampToInt32(long double magnitude, bool negative) {
    const long double signedValue = negative ? -magnitude : magnitude;
    if (signedValue >= static_cast<long double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (signedValue <= static_cast<long double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(signedValue);
}

}  // namespace

int32_t RoundSigned(double x) { return std::isnan(x) ? 0 : ClampToInt32(LiftedInteger(x, Step::Round), !(x > 0)); }

int32_t TruncSigned(double x) { return std::isnan(x) ? 0 : ClampToInt32(LiftedInteger(x, Step::Truncate), !(x > 0)); }

}  // namespace kalto
