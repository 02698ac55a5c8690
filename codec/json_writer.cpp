#include "codec/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/code_page.hpp"

namespace kalto {

namespace {

constexpr int SignificantDigits = 15;
constexpr std::string_view MemberStart = "\r\n ";
constexpr std::string_view ObjectEnd = "\r\n}";

// NaN, the infinities and -0 all become 0 (see the header).
bool WritesAsZero(double value) { return !std::isfinite(value) || value == 0.0; }

// A finite, non-zero value as its significant digits (no trailing zeros) and decimal exponent:
// value = 0.d1d2d3... * 10^(exponent + 1), at most 15 digits, rounded as "%.15e" rounds.
struct Decimal {
    bool negative = false;
    char digits[SignificantDigits + 2] = {};
    std::size_t count = 0;
    int exponent = 0;
};

// Takes the digits out of a scientific form "-d.ddde±xx".
void ReadScientific(std::string_view text, Decimal& d) {
    const std::size_t e = text.find('e');
    d.negative = text.front() == '-';
    d.count = 0;
    for (const char c : text.substr(d.negative ? 1 : 0, e - (d.negative ? 1 : 0))) {
        if (c != '.') d.digits[d.count++] = c;
    }
    while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
    int exponent = 0;  // "e+20", "e-05": the sign, then at least two digits
    for (const char c : text.substr(e + 2)) exponent = exponent * 10 + (c - '0');
    d.exponent = text[e + 1] == '-' ? -exponent : exponent;
}

// The shortest digits that read back as the value are, when there are at most 15 of them,
// exactly the 15-digit rounding without its trailing zeros: the value lies within half a unit
// of the last place of a double from them, far less than half a unit of the 15th digit. Only a
// value that needs 16 or 17 digits takes the slower rounding to 15 (the form "%.15e" gives), and
// so does a subnormal value, whose last place is no longer that small beside it.
Decimal ToDecimal(double value) {
    char buffer[40];
    Decimal d;
    std::to_chars_result result{};
    if (std::fabs(value) >= std::numeric_limits<double>::min()) {
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
        ReadScientific(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), d);
        if (d.count <= static_cast<std::size_t>(SignificantDigits)) return d;
    }
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, SignificantDigits - 1);
    ReadScientific(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), d);
    return d;
}

// Fixed notation of the digits: "123.45", "0.00012", "1200".
void AppendFixedDigits(const Decimal& d, std::string& out) {
    if (d.negative) out.push_back('-');
    if (d.exponent < 0) {
        out.append("0.");
        out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
        out.append(d.digits, d.count);
        return;
    }
    const auto integerDigits = static_cast<std::size_t>(d.exponent) + 1;
    if (d.count <= integerDigits) {
        out.append(d.digits, d.count);
        out.append(integerDigits - d.count, '0');
        return;
    }
    out.append(d.digits, integerDigits);
    out.push_back('.');
    out.append(d.digits + integerDigits, d.count - integerDigits);
}

}  // namespace

void AppendGeneralNumber(double value, std::string& out) {
    if (WritesAsZero(value)) {
        out.push_back('0');
        return;
    }
    const Decimal d = ToDecimal(value);
    // The choice of "%g": exponent form when the exponent is below -4 or not below the precision.
    if (d.exponent >= -4 && d.exponent < SignificantDigits) {
        AppendFixedDigits(d, out);
        return;
    }
    if (d.negative) out.push_back('-');
    out.push_back(d.digits[0]);
    if (d.count > 1) {
        out.push_back('.');
        out.append(d.digits + 1, d.count - 1);
    }
    out.push_back('e');
    out.push_back(d.exponent < 0 ? '-' : '+');
    const int magnitude = d.exponent < 0 ? -d.exponent : d.exponent;
    if (magnitude < 10) out.push_back('0');
    char exponent[8];
    const auto result = std::to_chars(exponent, exponent + sizeof exponent, magnitude);
    out.append(exponent, result.ptr);
}

void AppendFixedNumber(double value, std::string& out) {
    if (WritesAsZero(value)) {
        out.push_back('0');
        return;
    }
    AppendFixedDigits(ToDecimal(value), out);
}

void JsonWriter::Begin() {
    utf8_.clear();
    ansi_.clear();
    utf8_.push_back('{');
    memberCount_ = 0;
    allAscii_ = true;
}

void JsonWriter::StartMember(std::string_view key) {
    if (memberCount_ > 0) {
        utf8_.push_back(',');
    }
    ++memberCount_;
    utf8_.append(MemberStart);
    AppendQuoted(key);
    utf8_.append(": ");
}

void JsonWriter::AppendQuoted(std::string_view ansiText) {
    // Most texts (and every key) are plain ASCII with nothing to escape: one append.
    const bool plain = std::none_of(ansiText.begin(), ansiText.end(), [](char c) {
        const auto b = static_cast<uint8_t>(c);
        return b >= 0x80 || b == '"' || b == '\\' || b == 0;
    });
    if (plain) {
        utf8_.push_back('"');
        utf8_.append(ansiText);
        utf8_.push_back('"');
        return;
    }
    // ASCII is the same in both forms: only a text with other bytes needs widening first.
    const bool ascii = std::all_of(ansiText.begin(), ansiText.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
    if (!ascii) {
        scratch_.clear();
        AppendAnsiAsUtf8(ansiText, scratch_);
        allAscii_ = false;
    }
    utf8_.push_back('"');
    const std::string_view text = ascii ? ansiText : std::string_view(scratch_);
    const bool escapeZero = zeroChar_ == ZeroChar::Escaped;
    const auto special = [escapeZero](char c) { return c == '"' || c == '\\' || (c == '\0' && escapeZero); };
    std::size_t i = 0;
    while (i < text.size()) {
        // Plain runs in one append; only the special characters one by one.
        std::size_t next = i;
        while (next < text.size() && !special(text[next])) ++next;
        utf8_.append(text.substr(i, next - i));
        if (next == text.size()) break;
        if (text[next] == '\0') {
            utf8_.append("\\u0000");
        } else {
            utf8_.push_back('\\');
            utf8_.push_back(text[next]);
        }
        i = next + 1;
    }
    utf8_.push_back('"');
}

void JsonWriter::AddInteger(std::string_view key, int64_t value) {
    StartMember(key);
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    utf8_.append(buffer, result.ptr);
}

void JsonWriter::AddNumber(std::string_view key, double value) {
    StartMember(key);
    AppendGeneralNumber(value, utf8_);
}

void JsonWriter::AddFixed(std::string_view key, double value) {
    StartMember(key);
    AppendFixedNumber(value, utf8_);
}

void JsonWriter::AddBool(std::string_view key, bool value) {
    StartMember(key);
    utf8_.append(value ? "true" : "false");
}

void JsonWriter::AddText(std::string_view key, std::string_view ansiText) {
    StartMember(key);
    AppendQuoted(ansiText);
}

std::string_view JsonWriter::Finish() {
    utf8_.append(ObjectEnd);
    // An object of ASCII only reads the same in both forms: nothing to narrow.
    if (allAscii_) return utf8_;
    ansi_.clear();
    AppendUtf8AsAnsi(utf8_, ansi_);
    return ansi_;
}

}  // namespace kalto
