#pragma once
// Numbers as text: the one formatter of every JSON text the library writes, the uploads' house
// layout (codec/json_writer) and the handle API's records (session/json_fields), each with its
// rules as an explicit choice. No printf and no locale: "." is the decimal point everywhere.
//
// A double becomes its decimal digits, then a notation places them.
// Digits:
// - SignificantDigits::Shortest: the shortest digits that read back as the value (at most 17; of two
//   as short, the nearer to the value).
// - SignificantDigits::Fifteen: those digits when there are at most 15 of them, else the value
//   rounded to 15 significant digits (as "%.15e" rounds); trailing zeros dropped.
// Notations:
// - General: fixed notation, but the exponent form where "%g" would choose it (the exponent
//   below -4 or not below 15): 0.5, 12.34, 1e-05, 1.23456789012346e+15.
// - Fixed: always fixed notation, 1e+20 written out in full.
// - Shorter: whichever of fixed notation and the exponent form is shorter, fixed on a tie, and a
//   whole number in fixed notation with its exact digits, as "%f" writes them (what
//   std::to_chars writes for the shortest digits): 0.001, 1e-04, 1e+15, 10035585674339418112
//   where the other notations would pad 17 digits with zeros.
// The exponent form is the first digit, the others after a point, 'e', the sign and at least
// two digits ("1e+20", "-2.5e-07"). Whole numbers below 10^15 are written as integers in every
// notation; -0 as 0; NaN and the infinities, which JSON cannot hold and a record never carries,
// as 0 so that the member stays a number.
//
// Steps: a value the scale holds in steps of 10^-decimals is written as the decimal of its
// nearest step, in fixed notation without trailing zeros (AppendStepDecimal).
#include <cstddef>
#include <cstdint>
#include <string>

namespace kalto {

enum class SignificantDigits : uint8_t { Shortest, Fifteen };
enum class NumberNotation : uint8_t { General, Fixed, Shorter };

// A value's digits, found once, then placed in a notation.
class NumberText {
public:
    NumberText(double value, SignificantDigits digits);

    // The most bytes Put writes in the notation: at most ShortRoom but for Fixed.
    std::size_t Room(NumberNotation notation) const;
    // Writes the number at out; where it ends.
    char* Put(NumberNotation notation, char* out) const;

    static constexpr std::size_t ShortRoom = 32;  // "-0.0000" and 17 digits, or "-d." 16 digits "e-324"

    // The decimal of `steps` steps of 10^-decimals (|steps| below 10^16, decimals 0 or more).
    static NumberText Steps(int64_t steps, int32_t decimals);

private:
    NumberText() = default;
    enum class Form : uint8_t { Zero, Whole, Digits };
    static constexpr std::size_t MaxDigits = 17;

    std::size_t FixedLength() const;
    std::size_t ExponentLength() const;
    char* PutFixed(char* out) const;
    char* PutExponent(char* out) const;

    double value_ = 0;
    Form form_ = Form::Zero;
    bool negative_ = false;
    int64_t whole_ = 0;  // Form::Whole
    // Form::Digits: value = 0.d1d2d3... x 10^(exponent_ + 1), no trailing zeros.
    char digits_[MaxDigits];  // NOLINT: written before it is read
    std::size_t count_ = 0;
    int exponent_ = 0;
};

// The number written at out in the General or the Shorter notation (at most
// NumberText::ShortRoom bytes); where it ends.
char* PutShortNumber(double value, SignificantDigits digits, NumberNotation notation, char* out);

// The number appended to out.
void AppendNumber(double value, SignificantDigits digits, NumberNotation notation, std::string& out);

// A value held as steps of 10^-decimals (decimals kept to 0 to 15), as the decimal of its
// nearest step without trailing zeros: 12.5 for 12.5 with two decimals, 3 for 3.00, 0.005 with
// three. A value too large for its steps (9 x 10^15 of them or more, or not finite) is written
// as the shortest digits in the Shorter notation.
void AppendStepDecimal(double value, int32_t decimals, std::string& out);

}  // namespace kalto
