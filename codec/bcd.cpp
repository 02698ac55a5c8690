#include "codec/bcd.hpp"

#include <algorithm>

namespace kalto {

namespace {

// The field actually used: what the digit count asks for, never more than the span holds.
std::size_t FieldSize(int digits, std::size_t available) { return std::min(BcdSize(digits), available); }

uint32_t DigitOrZero(uint32_t nibble) { return nibble <= 9 ? nibble : 0; }

}  // namespace

void IntToBcd(int32_t value, int digits, std::span<uint8_t> out) {
    const std::size_t n = FieldSize(digits, out.size());
    uint32_t rest = value > 0 ? static_cast<uint32_t>(value) : 0;
    // Takes two digits a step from the low end: 1234 in 5 digits fills three bytes as 00 12 34.
    // Digits left in rest when the field is full are dropped, so 1234567 in 6 digits stores
    // 234567.
    for (std::size_t k = n; k-- > 0;) {
        const uint32_t pair = rest % 100;
        out[k] = static_cast<uint8_t>((pair / 10) << 4 | (pair % 10));
        rest /= 100;
    }
}

int32_t BcdToInt(std::span<const uint8_t> bytes, int digits) {
    const std::size_t n = FieldSize(digits, bytes.size());
    uint32_t r = 0;  // unsigned, so that the documented wrap of 10-digit fields is defined
    for (std::size_t k = 0; k < n; ++k) {
        r = r * 100 + DigitOrZero(bytes[k] >> 4) * 10 + DigitOrZero(bytes[k] & 0x0F);
    }
    return static_cast<int32_t>(r);
}

int32_t Bcd3ToInt(std::span<const uint8_t> bytes) { return BcdToInt(bytes, 6); }

std::string BcdToDigits(std::span<const uint8_t> bytes, int digits) {
    const std::size_t n = FieldSize(digits, bytes.size());
    std::string text;  // at most 10 digits in practice: stays in the small-string buffer
    text.reserve(2 * n);
    for (std::size_t k = 0; k < n; ++k) {
        text.push_back(static_cast<char>(0x30 + (bytes[k] >> 4)));
        text.push_back(static_cast<char>(0x30 + (bytes[k] & 0x0F)));
    }
    TrimLeadingChar(text, '0');
    return text;
}

void DigitsToBcd(std::string_view text, int digits, std::span<uint8_t> out) {
    const std::size_t n = FieldSize(digits, out.size());
    std::fill_n(out.begin(), n, uint8_t{0});
    text = text.substr(0, text.find('\0'));
    const std::size_t m = std::min(text.size(), static_cast<std::size_t>(std::max(digits, 0)));
    auto nibble = [&](std::size_t j) { return static_cast<uint8_t>(static_cast<uint8_t>(text[j]) - 0x30); };
    std::size_t k = n;
    // An odd number of characters leaves one alone for the top byte: "123" in 4 digits packs 23
    // first, then 01.
    for (std::size_t j = m; j > 0 && k > 0; j -= std::min<std::size_t>(j, 2)) {
        --k;
        out[k] = j >= 2 ? static_cast<uint8_t>(16 * nibble(j - 2) + nibble(j - 1)) : nibble(0);
    }
}

void TrimLeadingChar(std::string& text, char ch) { text.erase(0, std::min(text.find_first_not_of(ch), text.size())); }

}  // namespace kalto
