/*
 * Builds the line in one string: FormatPluLine fixes the order of the fields, and the helpers
 * append one value each, without its tab. The decimals are worked out once from the record's unit
 * and serve both weights. Numbers go through std::to_chars, so the locale has no influence and the
 * decimal separator is put in by hand.
 */
#include "records/plu_text.hpp"

#include <charconv>
#include <cstring>

#include "codec/units.hpp"

namespace kalto {
namespace {

constexpr char Tab = '\t';
constexpr std::size_t WeightWidth = 6;
constexpr int UnknownUnitDecimals = 0;

// Decimals of a unit: as many as its divisor has zeros.
int WeightDecimals(int32_t unit) {
    if (!IsValidUnit(unit)) return UnknownUnitDecimals;
    int decimals = 0;
    // A divisor of 1000 runs through 1000, 100 and 10 and stops at 1: three decimals.
    for (int32_t d = UnitDivisor[static_cast<std::size_t>(unit)]; d >= 10; d /= 10) ++decimals;
    return decimals;
}

void AppendWeight(std::string& line, double value, int decimals, char separator) {
    // Holds the longest double in fixed form: a sign, 309 digits, the point and the decimals.
    char digits[400];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    std::size_t n = error == std::errc() ? static_cast<std::size_t>(end - digits) : 0;
    // 1.5 with three decimals is "1.500", five characters, so one space goes in front.
    if (n < WeightWidth) line.append(WeightWidth - n, ' ');
    for (std::size_t i = 0; i < n; ++i) line.push_back(digits[i] == '.' ? separator : digits[i]);
}

// Taking int64_t makes byte-sized fields print as numbers, not as characters.
void AppendInt(std::string& line, int64_t value) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    line.append(digits, end);
}

void AppendHex(std::string& line, uint32_t value) {
    char digits[12];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, 16);
    for (char* c = digits; c != end; ++c) {
        if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
    }
    line.append(digits, end);
}

void AppendText(std::string& line, const char* text) {
    if (text != nullptr) line.append(text);
}

}  // namespace

std::string FormatPluLine(const PluRecord& r, char separator) {
    const int decimals = WeightDecimals(r.WeightUnit);
    std::string line;
    line.reserve(128);
    const auto tab = [&line] { line.push_back(Tab); };
    AppendInt(line, 0), tab();
    AppendText(line, r.Name), tab();
    AppendInt(line, r.LFCode), tab();
    AppendText(line, r.Code), tab();
    AppendInt(line, r.BarCode), tab();
    AppendInt(line, r.UnitPrice), tab();
    // The cast shows a negative unit as its 32-bit pattern: -1 gives FFFFFFFF.
    AppendHex(line, static_cast<uint32_t>(r.WeightUnit)), tab();
    AppendInt(line, r.Deptment), tab();
    AppendWeight(line, r.Tare, decimals, separator), tab();
    AppendInt(line, r.ShlefTime), tab();
    AppendInt(line, r.PackageType), tab();
    AppendWeight(line, r.PackageWeight, decimals, separator), tab();
    AppendInt(line, r.Tolerance), tab();
    AppendInt(line, r.Message1), tab();
    AppendInt(line, r.Message2), tab();
    AppendInt(line, r.Account), tab();
    AppendInt(line, r.MultiLabel), tab();
    AppendInt(line, r.Rebate), tab();
    AppendInt(line, 0), tab();
    // Ends the empty field. This is the twentieth and last tab, as the final 0 has none.
    tab();
    AppendInt(line, 0);
    return line;
}

}  // namespace kalto
