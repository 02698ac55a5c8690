#include "codec/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/code_page.hpp"

namespace kalto {

namespace {

constexpr int SignificantDigits = 15;
constexpr std::string_view MemberStart = "\r\n ";
constexpr std::string_view ObjectEnd = "\r\n}";

// NaN, the infinities and -0 all become 0 (see the header).
bool WritesAsZero(double value) { return !std::isfinite(value) || value == 0.0; }

}  // namespace

void AppendGeneralNumber(double value, std::string& out) {
    if (WritesAsZero(value)) {
        out.push_back('0');
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, SignificantDigits);
    out.append(buffer, result.ptr);
}

void AppendFixedNumber(double value, std::string& out) {
    if (WritesAsZero(value)) {
        out.push_back('0');
        return;
    }
    // The 15 significant digits come from the scientific form "d.dddddddddddddde±x";
    // laid out again in fixed notation, zeros after the last significant digit dropped.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                                      SignificantDigits - 1);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    const bool negative = text.front() == '-';
    std::string_view mantissa = text.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    char digits[SignificantDigits];
    std::size_t count = 0;
    for (const char c : mantissa) {
        if (c != '.') {
            digits[count++] = c;
        }
    }
    while (count > 1 && digits[count - 1] == '0') {
        --count;
    }
    int exponent = 0;  // "e+20", "e-05": the sign, then at least two digits
    for (const char c : text.substr(e + 2)) {
        exponent = exponent * 10 + (c - '0');
    }
    if (text[e + 1] == '-') {
        exponent = -exponent;
    }

    if (negative) {
        out.push_back('-');
    }
    if (exponent < 0) {
        out.append("0.");
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits, count);
        return;
    }
    const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
    if (count <= integerDigits) {
        out.append(digits, count);
        out.append(integerDigits - count, '0');
        return;
    }
    out.append(digits, integerDigits);
    out.push_back('.');
    out.append(digits + integerDigits, count - integerDigits);
}

void JsonWriter::Begin() {
    utf8_.clear();
    ansi_.clear();
    utf8_.push_back('{');
    memberCount_ = 0;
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
    // ASCII is the same in both forms: only a text with other bytes needs widening first.
    const bool ascii = std::all_of(ansiText.begin(), ansiText.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
    if (!ascii) {
        scratch_.clear();
        AppendAnsiAsUtf8(ansiText, scratch_);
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
    ansi_.clear();
    AppendUtf8AsAnsi(utf8_, ansi_);
    return ansi_;
}

}  // namespace kalto
