#include "codec/message_image.hpp"

#include <algorithm>

namespace kalto {

namespace {

constexpr std::size_t FirstTableSize = MessageLineBreaksForSecondTable;
constexpr std::size_t SecondTableOffset = 248;
constexpr std::size_t SecondTableSize = 8;
constexpr std::size_t AreaWithOneTable = MessageImageSize - MessageTextOffset;     // 249
constexpr std::size_t AreaWithBothTables = SecondTableOffset - MessageTextOffset;  // 241
// The last byte of a last line that reads back: 252.
constexpr std::size_t LastLineEnd = MessageTextOffset + MessageReadableBytes - 1;
static_assert(AreaWithBothTables == MessageBytesWithSecondTable);
constexpr uint8_t Cr = 0x0D;
constexpr uint8_t Lf = 0x0A;

bool LineBreakAt(std::string_view text, std::size_t p) {
    return p + 1 < text.size() && static_cast<uint8_t>(text[p]) == Cr && static_cast<uint8_t>(text[p + 1]) == Lf;
}

// Offset of line-table entry n (1 to 15).
std::size_t EntryOffset(std::size_t n) { return n <= FirstTableSize ? n - 1 : SecondTableOffset + (n - 8); }

bool BreakPairAt(std::span<const uint8_t, MessageImageSize> image, std::size_t r, std::size_t end) {
    return r + 1 < end && image[r] == MessageLineBreakByte && image[r + 1] == MessageLineBreakByte;
}

}  // namespace

bool MessageTextFits(std::string_view text) {
    std::size_t breaks = 0;
    std::size_t lastEntry = 0;
    for (std::size_t p = 0; p < text.size();) {
        if (LineBreakAt(text, p)) {
            ++breaks;
            lastEntry = p + 2 + MessageTextOffset;
            p += 2;
        } else {
            ++p;
        }
    }
    if (breaks > MessageMaxLineBreaks) return false;
    // Seven breaks, not eight, already cost the second table's room: the decoder takes that table
    // to be in use as soon as the first has no zero entry.
    if (breaks >= FirstTableSize) return text.size() <= AreaWithBothTables;
    // An entry is one byte. In a 249-byte text ending in CR LF it would be 247 + 2 + 7 = 256, so
    // that text is refused.
    return text.size() <= AreaWithOneTable && lastEntry <= 0xFF;
}

bool MessageTextReadsBack(std::string_view text) {
    std::size_t significant = text.size();
    while (significant > 0 && static_cast<uint8_t>(text[significant - 1]) <= 0x20) --significant;
    return MessageTextFits(text) && significant <= MessageReadableBytes;
}

bool BuildMessageImage(std::string_view text, std::span<uint8_t, MessageImageSize> image) {
    if (!MessageTextFits(text)) return false;
    std::fill(image.begin(), image.end(), uint8_t{0});
    std::size_t breaks = 0;
    for (std::size_t p = 0; p < text.size();) {
        if (LineBreakAt(text, p)) {
            // CR LF and its replacement are both two bytes, so text offset p stays at image offset
            // p + 7. For "AB", CR LF, "C" the pair goes to 9 and 10, and the entry is 11, where
            // 'C' lands.
            image[p + MessageTextOffset] = MessageLineBreakByte;
            image[p + MessageTextOffset + 1] = MessageLineBreakByte;
            ++breaks;
            image[EntryOffset(breaks)] = static_cast<uint8_t>(p + 2 + MessageTextOffset);
            p += 2;
        } else {
            image[p + MessageTextOffset] = static_cast<uint8_t>(text[p]);
            ++p;
        }
    }
    if (text.empty()) image[0] = MessageEmptyMark;
    return true;
}

std::string DecodeMessageImage(std::span<const uint8_t, MessageImageSize> image) {
    std::string text;
    DecodeMessageImage(image, text);
    return text;
}

void DecodeMessageImage(std::span<const uint8_t, MessageImageSize> image, std::string& out) {
    const bool secondTable = std::all_of(image.begin(), image.begin() + FirstTableSize, [](uint8_t b) { return b != 0; });
    // One past the last text byte: the second table, when in use, is no text.
    const std::size_t textEnd = secondTable ? SecondTableOffset : MessageImageSize;
    out.clear();
    out.reserve(MessageImageSize);  // the most an image reads back as
    std::size_t r = MessageTextOffset;

    // One line up to entry e: at least one byte, the line break written as CR LF.
    const auto copyLine = [&](std::size_t e) {
        for (bool first = true; r < textEnd && (first || r < e); first = false) {
            if (BreakPairAt(image, r, textEnd)) {
                out += "\r\n";
                r += 2;
                return;
            }
            out += static_cast<char>(image[r++]);
        }
    };

    std::size_t n = 0;
    for (; n < FirstTableSize && image[n] != 0; ++n) copyLine(image[n]);
    if (n == FirstTableSize) {
        for (std::size_t i = 0; i < SecondTableSize; ++i) {
            const uint8_t e = image[SecondTableOffset + i];
            if (e == 0 || e == 0xFF) break;
            copyLine(e);
        }
    }
    const std::size_t lastLineEnd = std::min(LastLineEnd + 1, textEnd);
    while (r < lastLineEnd) {
        if (BreakPairAt(image, r, MessageImageSize)) break;
        if (r + 1 < MessageImageSize && image[r] == 0 && image[r + 1] == 0) break;
        out += static_cast<char>(image[r++]);
    }
    TrimMessageTextInPlace(out);
}

void TrimMessageTextInPlace(std::string& text) {
    text.resize(std::min(text.size(), text.find('\0')));
    const auto isBlank = [](char c) { return static_cast<uint8_t>(c) <= 0x20; };
    std::size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1])) --end;
    std::size_t start = 0;
    while (start < end && isBlank(text[start])) ++start;
    text.resize(end);
    text.erase(0, start);
}

}  // namespace kalto
