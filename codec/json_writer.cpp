#include "codec/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "platform/code_page.hpp"

namespace kalto {

namespace {

constexpr int SignificantDigits = 15;
constexpr std::string_view MemberStart = "\r\n ";
constexpr std::string_view ObjectEnd = "\r\n}";
constexpr std::string_view MemberColon = ": ";
constexpr std::string_view EscapedZero = "\\u0000";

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
//
// Most values of the records have a few decimals (prices, weights, tares). When value x 10^k,
// rounded to the whole number r, is below 10^15 and r / 10^k gives the value back exactly, the
// digits of r read back as the value (the division rounds as reading a text rounds), and for
// the smallest such k no shorter digits do: below 10^15 (< 2^50) a value's rounding interval
// spans less than a quarter of a unit of its k-th decimal, so it holds at most one k-decimal
// candidate, and the rounding of value x 10^k cannot miss that one. Those digits come without
// the general conversion; any other value takes it. The test of the division holds only under
// rounding to nearest: under another rounding mode a host has set, every value takes the
// general conversion. (Where the quotient is kept in extended precision, it equals the value
// only when r / 10^k is the value exactly: fewer values take this way, none wrongly.)
bool FewDecimals(double value, Decimal& d) {
    static constexpr double Powers[] = {1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    constexpr double Bound = 1e15;
    if (std::fegetround() != FE_TONEAREST) return false;
    const double magnitude = std::fabs(value);
    for (std::size_t k = 0; k < std::size(Powers); ++k) {
        const double scaled = magnitude * Powers[k];
        if (scaled >= Bound) return false;
        const double whole = std::nearbyint(scaled);
        if (whole / Powers[k] != magnitude) continue;
        const auto result = std::to_chars(d.digits, d.digits + SignificantDigits, static_cast<int64_t>(whole));
        d.negative = value < 0;
        d.count = static_cast<std::size_t>(result.ptr - d.digits);
        d.exponent = static_cast<int>(d.count) - 2 - static_cast<int>(k);
        while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;  // none, unless k was not the smallest
        return true;
    }
    return false;
}

Decimal ToDecimal(double value) {
    char buffer[40];
    Decimal d;
    if (FewDecimals(value, d)) return d;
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

// A whole number below 10^15 in magnitude (not zero): its shortest digits are the integer's own,
// at most 15 of them, and both forms write it in fixed notation as that integer.
bool IsSmallWhole(double value) { return std::fabs(value) < 1e15 && std::trunc(value) == value; }

char* PutWhole(double value, char* out) { return std::to_chars(out, out + 24, static_cast<int64_t>(value)).ptr; }

char* PutChars(const char* from, std::size_t n, char* out) {
    std::memcpy(out, from, n);
    return out + n;
}

// The most bytes the fixed notation of d takes: sign, "0." and the zeros before the digits, or
// the digits and the zeros after them, and a decimal point.
std::size_t FixedRoom(const Decimal& d) {
    const auto magnitude = static_cast<std::size_t>(d.exponent < 0 ? -d.exponent : d.exponent);
    return d.count + magnitude + 4;
}

// The most bytes the general form takes: "-0.0000" and 15 digits, or "-d." 14 digits "e-324".
constexpr std::size_t GeneralNumberRoom = 32;

// Fixed notation of the digits: "123.45", "0.00012", "1200". At most FixedRoom(d) bytes.
char* PutFixedDigits(const Decimal& d, char* out) {
    if (d.negative) *out++ = '-';
    if (d.exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        const auto zeros = static_cast<std::size_t>(-d.exponent - 1);
        std::memset(out, '0', zeros);
        return PutChars(d.digits, d.count, out + zeros);
    }
    const auto integerDigits = static_cast<std::size_t>(d.exponent) + 1;
    if (d.count <= integerDigits) {
        out = PutChars(d.digits, d.count, out);
        std::memset(out, '0', integerDigits - d.count);
        return out + (integerDigits - d.count);
    }
    out = PutChars(d.digits, integerDigits, out);
    *out++ = '.';
    return PutChars(d.digits + integerDigits, d.count - integerDigits, out);
}

// The general form of a value, at most GeneralNumberRoom bytes.
char* PutGeneral(double value, char* out) {
    if (WritesAsZero(value)) {
        *out++ = '0';
        return out;
    }
    if (IsSmallWhole(value)) return PutWhole(value, out);
    const Decimal d = ToDecimal(value);
    // The choice of "%g": exponent form when the exponent is below -4 or not below the precision.
    if (d.exponent >= -4 && d.exponent < SignificantDigits) return PutFixedDigits(d, out);
    if (d.negative) *out++ = '-';
    *out++ = d.digits[0];
    if (d.count > 1) {
        *out++ = '.';
        out = PutChars(d.digits + 1, d.count - 1, out);
    }
    *out++ = 'e';
    *out++ = d.exponent < 0 ? '-' : '+';
    const int magnitude = d.exponent < 0 ? -d.exponent : d.exponent;
    if (magnitude < 10) *out++ = '0';
    return std::to_chars(out, out + 8, magnitude).ptr;
}

// Whether a value's text goes between its quotation marks as it stands: no byte above 0x7F
// (which needs widening), no '"' or '\', and no zero byte when zeros are escaped. Eight bytes
// at a time, so a short text costs a step or two and no branch per byte.
bool IsPlainText(std::string_view text, bool zeroSpecial) {
    constexpr uint64_t Ones = 0x0101010101010101u;
    constexpr uint64_t Highs = 0x8080808080808080u;
    // Non-zero when some byte of w is zero.
    const auto hasZero = [](uint64_t w) { return (w - Ones) & ~w & Highs; };
    const uint64_t quotes = Ones * '"';
    const uint64_t backslashes = Ones * '\\';
    uint64_t found = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        found |= (w & Highs) | hasZero(w ^ quotes) | hasZero(w ^ backslashes) | (zeroSpecial ? hasZero(w) : 0);
    }
    if (i < text.size()) {
        uint64_t w = Ones * ' ';  // the tail padded with spaces, which need nothing
        std::memcpy(&w, text.data() + i, text.size() - i);
        found |= (w & Highs) | hasZero(w ^ quotes) | hasZero(w ^ backslashes) | (zeroSpecial ? hasZero(w) : 0);
    }
    return found == 0;
}

bool IsAscii(std::string_view text) {
    unsigned char any = 0;
    for (const char c : text) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

}  // namespace

void AppendGeneralNumber(double value, std::string& out) {
    char text[GeneralNumberRoom];
    out.append(text, PutGeneral(value, text));
}

void AppendFixedNumber(double value, std::string& out) {
    if (WritesAsZero(value) || IsSmallWhole(value)) {
        AppendGeneralNumber(value, out);  // the two forms agree there
        return;
    }
    const Decimal d = ToDecimal(value);
    const std::size_t before = out.size();
    out.resize(before + FixedRoom(d));
    const char* end = PutFixedDigits(d, out.data() + before);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

JsonWriter::JsonWriter(ZeroChar zeroChar) : zeroChar_(zeroChar) {
    buffer_.resize(InitialRoom);
    Begin();
}

void JsonWriter::Grow(std::size_t bytes) { buffer_.resize(std::max(buffer_.size() * 2, used_ + bytes)); }

void JsonWriter::Begin() {
    used_ = 0;
    ansi_.clear();
    char* out = Room(1);
    *out++ = '{';
    EndAt(out);
    memberCount_ = 0;
    allAscii_ = true;
}

std::string_view JsonWriter::Widened(std::string_view ansiText, std::string& scratch) {
    // ASCII is the same in both forms: only a text with other bytes needs widening.
    if (IsAscii(ansiText)) return ansiText;
    scratch.clear();
    AppendAnsiAsUtf8(ansiText, scratch);
    allAscii_ = false;
    return scratch;
}

std::size_t JsonWriter::QuotedRoom(std::string_view utf8Text) const {
    // Each byte stays one byte or takes a backslash; a zero byte escaped takes six.
    return 2 + utf8Text.size() * (zeroChar_ == ZeroChar::Escaped ? EscapedZero.size() : 2);
}

char* JsonWriter::PutQuoted(std::string_view utf8Text, char* out) const {
    const bool escapeZero = zeroChar_ == ZeroChar::Escaped;
    *out++ = '"';
    for (const char c : utf8Text) {
        if (c == '"' || c == '\\') {
            *out++ = '\\';
        } else if (c == '\0' && escapeZero) {
            out = PutChars(EscapedZero.data(), EscapedZero.size(), out);
            continue;
        }
        *out++ = c;
    }
    *out++ = '"';
    return out;
}

char* JsonWriter::StartEscapedMember(JsonKey key, std::size_t valueRoom) {
    const std::string_view name = Widened(key.Text(), keyScratch_);
    char* out = Room(1 + MemberStart.size() + QuotedRoom(name) + MemberColon.size() + valueRoom);
    if (memberCount_ > 0) *out++ = ',';
    ++memberCount_;
    out = PutChars(MemberStart.data(), MemberStart.size(), out);
    out = PutQuoted(name, out);
    return PutChars(MemberColon.data(), MemberColon.size(), out);
}

char* JsonWriter::PutGeneralNumber(double value, char* out) {
    static_assert(GeneralRoom >= GeneralNumberRoom);
    return PutGeneral(value, out);
}

void JsonWriter::AddFixed(JsonKey key, double value) {
    if (WritesAsZero(value) || IsSmallWhole(value)) {
        AddNumber(key, value);  // the two forms agree there
        return;
    }
    const Decimal d = ToDecimal(value);
    EndAt(PutFixedDigits(d, StartMember(key, FixedRoom(d))));
}

void JsonWriter::AddText(JsonKey key, std::string_view ansiText) {
    // Most texts: ASCII with nothing to escape, one copy.
    if (IsPlainText(ansiText, zeroChar_ == ZeroChar::Escaped)) {
        char* out = StartMember(key, ansiText.size() + 2);
        *out++ = '"';
        out = PutChars(ansiText.data(), ansiText.size(), out);
        *out++ = '"';
        EndAt(out);
        return;
    }
    const std::string_view text = Widened(ansiText, scratch_);
    EndAt(PutQuoted(text, StartMember(key, QuotedRoom(text))));
}

std::string_view JsonWriter::Finish() {
    char* out = PutChars(ObjectEnd.data(), ObjectEnd.size(), Room(ObjectEnd.size() + 1));
    *out = '\0';  // data() is zero-terminated
    EndAt(out);
    const std::string_view utf8(buffer_.data(), used_);
    // An object of ASCII only reads the same in both forms: nothing to narrow.
    if (allAscii_) return utf8;
    ansi_.clear();
    AppendUtf8AsAnsi(utf8, ansi_);
    return ansi_;
}

}  // namespace kalto
