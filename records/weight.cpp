/*
 * Fetches the live weight from the scale and turns its text into a number. ReadLiveWeight requests
 * the status block into the link's Payload, WeightFromStatusBlock takes the reading out of it, and
 * ReadHostNumber converts the text. A failed request or a missing reading ends in -1, while a
 * reading that is no number still ends in 0 with a weight of 0.0.
 */
#include "records/weight.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include "records/status_block.hpp"

namespace kalto {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips a run of digits from i; answers how many there were.
std::size_t SkipDigits(std::string_view text, std::size_t& i) {
    const std::size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i - start;
}

}  // namespace

std::optional<double> ReadHostNumber(std::string_view text, char decimalSeparator) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    text = text.substr(begin, end - begin);
    // Checked by hand, then read with '.' by from_chars, which no C locale can change.
    std::string plain;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        // A plus sign is dropped, because from_chars accepts only a minus sign.
        if (text[i] == '-') plain += '-';
        ++i;
    }
    const std::size_t mantissa = i;
    std::size_t digits = SkipDigits(text, i);
    if (i < text.size() && text[i] == decimalSeparator) {
        ++i;
        digits += SkipDigits(text, i);
    }
    // One digit on either side of the separator is enough: "5." and ".5" pass, a lone separator or
    // an empty text does not.
    if (digits == 0) return std::nullopt;
    std::string body(text.substr(mantissa, i - mantissa));
    std::replace(body.begin(), body.end(), decimalSeparator, '.');
    plain += body;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        const std::size_t exponent = i++;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (SkipDigits(text, i) == 0) return std::nullopt;
        plain += text.substr(exponent, i - exponent);
    }
    // Anything left unread makes the text no number: with ',' as the separator, "1.5" stops at the
    // point and is refused.
    if (i != text.size()) return std::nullopt;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // A well-formed number outside the range of double, such as 1e999, also answers nothing.
    if (ec != std::errc{} || ptr != plain.data() + plain.size()) return std::nullopt;
    return value;
}

std::optional<double> WeightFromStatusBlock(std::span<const uint8_t> block, char decimalSeparator) {
    const std::optional<std::string> reading = statusblock::WeightReading(block);
    if (!reading) return std::nullopt;
    return ReadHostNumber(*reading, decimalSeparator).value_or(0.0);
}

int32_t ReadLiveWeight(TCorvoComm& link, char decimalSeparator, double& weight) {
    weight = 0.0;
    if (!RequestStatusBlock(link)) return -1;
    const std::optional<double> shown = WeightFromStatusBlock(link.Payload, decimalSeparator);
    if (!shown) return -1;
    weight = *shown;
    return 0;
}

}  // namespace kalto
