#include "codec/number_text.hpp"

#include <algorithm>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>

namespace kalto {
namespace {

constexpr int FifteenDigits = 15;
constexpr double WholeBound = 1e15;  // below it a whole number is written as an integer
constexpr double StepsBound = 9e15;  // below it a step count is exact in a double
constexpr int32_t MaxStepDecimals = 15;

// NaN, the infinities and -0 all become 0 (see the header).
bool WritesAsZero(double value) { return !std::isfinite(value) || value == 0.0; }

bool IsSmallWhole(double value) { return std::fabs(value) < WholeBound && std::trunc(value) == value; }

char* PutChars(const char* from, std::size_t n, char* out) {
    std::memcpy(out, from, n);
    return out + n;
}

// The digits of a scientific form "-d.ddde±xx" (no trailing zeros) and its exponent.
void ReadScientific(std::string_view text, char* digits, std::size_t& count, int& exponent) {
    const std::size_t e = text.find('e');
    const std::size_t start = text.front() == '-' ? 1 : 0;
    count = 0;
    for (const char c : text.substr(start, e - start)) {
        if (c != '.') digits[count++] = c;
    }
    while (count > 1 && digits[count - 1] == '0') --count;
    int magnitude = 0;  // "e+20", "e-05": the sign, then at least two digits
    for (const char c : text.substr(e + 2)) magnitude = magnitude * 10 + (c - '0');
    exponent = text[e + 1] == '-' ? -magnitude : magnitude;
}

// Most values of the records have a few decimals (prices, weights, tares). When value x 10^k,
// rounded to the whole number r, is below 10^15 and r / 10^k gives the value back exactly, the
// digits of r read back as the value (the division rounds as reading a text rounds), and for
// the smallest such k no shorter digits do: below 10^15 (< 2^50) a value's rounding interval
// spans less than a quarter of a unit of its k-th decimal, so it holds at most one k-decimal
// candidate, and the rounding of value x 10^k cannot miss that one. Those are the shortest
// digits, and at most 15 of them: both digit rules give them, without the general conversion;
// any other value takes it. The test of the division holds only under rounding to nearest:
// under another rounding mode a host has set, every value takes the general conversion. (Where
// the quotient is kept in extended precision, it equals the value only when r / 10^k is the
// value exactly: fewer values take this way, none wrongly.)
bool FewDecimals(double magnitude, char* digits, std::size_t& count, int& exponent) {
    static constexpr double Powers[] = {1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    if (std::fegetround() != FE_TONEAREST) return false;
    for (std::size_t k = 0; k < std::size(Powers); ++k) {
        const double scaled = magnitude * Powers[k];
        if (scaled >= WholeBound) return false;
        const double whole = std::nearbyint(scaled);
        if (whole / Powers[k] != magnitude) continue;
        const auto result = std::to_chars(digits, digits + FifteenDigits, static_cast<int64_t>(whole));
        count = static_cast<std::size_t>(result.ptr - digits);
        exponent = static_cast<int>(count) - 2 - static_cast<int>(k);
        while (count > 1 && digits[count - 1] == '0') --count;  // none, unless k was not the smallest
        return true;
    }
    return false;
}

// The exponent's digits: at least two.
std::size_t ExponentDigits(int exponent) {
    const int magnitude = exponent < 0 ? -exponent : exponent;
    return magnitude >= 100 ? 3 : 2;
}

}  // namespace

NumberText::NumberText(double value, SignificantDigits rule) : value_(value) {
    if (WritesAsZero(value)) return;
    negative_ = value < 0;
    if (IsSmallWhole(value)) {
        form_ = Form::Whole;
        whole_ = static_cast<int64_t>(value);
        return;
    }
    form_ = Form::Digits;
    // Counted in locals, which the digits written cannot alias.
    std::size_t count = 0;
    int exponent = 0;
    if (FewDecimals(std::fabs(value), digits_, count, exponent)) {
        count_ = count;
        exponent_ = exponent;
        return;
    }
    char buffer[40];
    // The shortest digits are the 15-digit rounding without its trailing zeros whenever there
    // are at most 15 of them: the value lies within half a unit of the last place of a double
    // from them, far less than half a unit of the 15th digit. Not so for a subnormal value, whose
    // last place is no longer that small beside it: with Fifteen it takes the rounding at once.
    const bool fifteen = rule == SignificantDigits::Fifteen;
    std::to_chars_result result{};
    if (!fifteen || std::fabs(value) >= std::numeric_limits<double>::min()) {
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
        ReadScientific(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), digits_, count_, exponent_);
        if (!fifteen || count_ <= static_cast<std::size_t>(FifteenDigits)) return;
    }
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, FifteenDigits - 1);
    ReadScientific(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), digits_, count_, exponent_);
}

NumberText NumberText::Steps(int64_t steps, int32_t decimals) {
    NumberText n;
    if (steps == 0) return n;
    n.form_ = Form::Digits;
    n.negative_ = steps < 0;
    const auto result = std::to_chars(n.digits_, n.digits_ + MaxDigits, steps < 0 ? -steps : steps);
    n.count_ = static_cast<std::size_t>(result.ptr - n.digits_);
    n.exponent_ = static_cast<int>(n.count_) - 1 - decimals;
    while (n.count_ > 1 && n.digits_[n.count_ - 1] == '0') --n.count_;
    return n;
}

std::size_t NumberText::FixedLength() const {
    const std::size_t sign = negative_ ? 1 : 0;
    if (exponent_ < 0) return sign + 2 + static_cast<std::size_t>(-exponent_ - 1) + count_;  // "0.", zeros, digits
    const auto integerDigits = static_cast<std::size_t>(exponent_) + 1;
    return sign + (count_ <= integerDigits ? integerDigits : count_ + 1);
}

std::size_t NumberText::ExponentLength() const {
    return (negative_ ? 1 : 0) + (count_ > 1 ? count_ + 1 : 1) + 2 + ExponentDigits(exponent_);
}

std::size_t NumberText::Room(NumberNotation notation) const {
    if (form_ != Form::Digits || notation != NumberNotation::Fixed) return ShortRoom;
    return FixedLength();
}

// Fixed notation of the digits: "123.45", "0.00012", "1200".
char* NumberText::PutFixed(char* out) const {
    if (negative_) *out++ = '-';
    if (exponent_ < 0) {
        *out++ = '0';
        *out++ = '.';
        const auto zeros = static_cast<std::size_t>(-exponent_ - 1);
        std::memset(out, '0', zeros);
        return PutChars(digits_, count_, out + zeros);
    }
    const auto integerDigits = static_cast<std::size_t>(exponent_) + 1;
    if (count_ <= integerDigits) {
        out = PutChars(digits_, count_, out);
        std::memset(out, '0', integerDigits - count_);
        return out + (integerDigits - count_);
    }
    out = PutChars(digits_, integerDigits, out);
    *out++ = '.';
    return PutChars(digits_ + integerDigits, count_ - integerDigits, out);
}

char* NumberText::PutExponent(char* out) const {
    if (negative_) *out++ = '-';
    *out++ = digits_[0];
    if (count_ > 1) {
        *out++ = '.';
        out = PutChars(digits_ + 1, count_ - 1, out);
    }
    *out++ = 'e';
    *out++ = exponent_ < 0 ? '-' : '+';
    const int magnitude = exponent_ < 0 ? -exponent_ : exponent_;
    if (magnitude < 10) *out++ = '0';
    return std::to_chars(out, out + 8, magnitude).ptr;
}

char* NumberText::Put(NumberNotation notation, char* out) const {
    switch (form_) {
        case Form::Zero: *out = '0'; return out + 1;
        case Form::Whole: return std::to_chars(out, out + ShortRoom, whole_).ptr;
        case Form::Digits: break;
    }
    switch (notation) {
        case NumberNotation::General:  // as "%g" chooses
            return exponent_ >= -4 && exponent_ < FifteenDigits ? PutFixed(out) : PutExponent(out);
        case NumberNotation::Fixed: return PutFixed(out);
        case NumberNotation::Shorter:
            if (FixedLength() > ExponentLength()) return PutExponent(out);
            // A whole number with more places than digits shows its exact digits, not zeros (as
            // "%f" writes it; such a value is 2^53 or more, so they are the double's own).
            if (exponent_ >= static_cast<int>(count_)) {
                return std::to_chars(out, out + ShortRoom, value_, std::chars_format::fixed).ptr;
            }
            return PutFixed(out);
    }
    return PutFixed(out);
}

char* PutShortNumber(double value, SignificantDigits digits, NumberNotation notation, char* out) {
    return NumberText(value, digits).Put(notation, out);
}

void AppendNumber(double value, SignificantDigits digits, NumberNotation notation, std::string& out) {
    const NumberText number(value, digits);
    const std::size_t before = out.size();
    out.resize(before + number.Room(notation));
    const char* end = number.Put(notation, out.data() + before);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

void AppendStepDecimal(double value, int32_t decimals, std::string& out) {
    decimals = std::clamp(decimals, int32_t{0}, MaxStepDecimals);
    double scale = 1;
    for (int32_t i = 0; i < decimals; ++i) scale *= 10;
    const double scaled = value * scale;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= StepsBound) {
        AppendNumber(value, SignificantDigits::Shortest, NumberNotation::Shorter, out);
        return;
    }
    const NumberText number = NumberText::Steps(static_cast<int64_t>(std::llround(scaled)), decimals);
    const std::size_t before = out.size();
    out.resize(before + number.Room(NumberNotation::Fixed));
    const char* end = number.Put(NumberNotation::Fixed, out.data() + before);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace kalto
