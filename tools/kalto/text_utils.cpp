/*
 * Helpers for input and messages that keep no state between calls. The parsers give nothing at the
 * first thing they can't use, never a partial result. PrefixedLines cuts text at line breaks and
 * hands lines that are too long to WrapWords, both measuring with Columns. NearestName compares
 * names in lower case by edit distance.
 */
#include "tools/kalto/text_utils.hpp"

#include <algorithm>
#include <charconv>

namespace kalto::cli {

std::string Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::optional<int64_t> ParseWholeNumber(std::string_view text) {
    if (text.empty() || text.front() == '+') return std::nullopt;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it can't use: "12x" gives 12 with end at the x, so
    // the end is checked too. A number beyond 64 bits sets ec.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter such as
// C3 A9 is one column.
std::size_t Columns(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::vector<std::string> WrapWords(std::string_view text, std::size_t width) {
    std::size_t i = text.find_first_not_of(' ');
    // Empty or blank text comes back as one line, so the result always has a first element.
    if (i == std::string_view::npos) return {std::string(text)};
    std::vector<std::string> lines;
    std::string line(text.substr(0, i));  // the first line keeps its indent
    bool placed = false;
    std::size_t gap = 0;  // spaces before the next word on the same line
    while (i < text.size()) {
        std::size_t end = text.find(' ', i);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(i, end - i);
        // With width 10, "alpha beta gamma" puts beta after alpha (5 + 1 + 4 = 10) and breaks
        // before gamma. Without placed, a long first word would push out a line holding only the
        // indent. The spaces at a break are dropped.
        if (placed && Columns(line) + gap + Columns(word) > width) {
            lines.push_back(line);
            line.clear();
        } else {
            line.append(gap, ' ');
        }
        line += word;
        placed = true;
        std::size_t next = text.find_first_not_of(' ', end);
        if (next == std::string_view::npos) next = text.size();
        gap = next - end;
        i = next;
    }
    lines.push_back(line);
    return lines;
}

std::string PrefixedLines(const std::string& prefix, const std::string& text, std::size_t width) {
    const std::string goOn = prefix + "  ";
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        // The last test leaves a line whole when wrapping would give 10 columns or fewer, and it
        // keeps the unsigned subtraction below from wrapping round. With a 3-column prefix, goOn
        // takes 5: width 15 doesn't wrap, width 16 wraps to 11.
        if (width == 0 || Columns(prefix) + Columns(line) <= width || width <= Columns(goOn) + 10) {
            out += prefix + std::string(line) + "\n";
            continue;
        }
        const auto parts = WrapWords(line, width - Columns(goOn));
        for (std::size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? prefix : goOn) + parts[i] + "\n";
    }
    return out;
}

std::string Lower(std::string text) {
    // tolower is undefined for negative values other than EOF, hence the unsigned char for bytes
    // above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

namespace {

// Edit distance, where an insertion, deletion or replacement costs 1, in a single row: after pass
// i, row[j] is the cost of turning the first i characters of a into the first j of b.
std::size_t Distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, since the next column needs it as its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text) {
    std::vector<uint8_t> bytes;
    // The first digit of an unfinished pair, or -1 between bytes: "1A 2B" gives two bytes, while
    // "1 A" fails at the space.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == ':' || c == '-' || c == '\t') {
            if (high >= 0) return std::nullopt;  // a byte split by a separator
            continue;
        }
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        if (high < 0) {
            high = d;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    // An odd digit left over fails, but text without digits gives an empty list, not nothing.
    if (high >= 0) return std::nullopt;
    return bytes;
}

std::string NearestName(const std::string& unknown, const std::vector<std::string>& known) {
    const std::string u = Lower(unknown);
    for (const std::string& k : known) {
        if (Lower(k) == u) return k;
    }
    std::string best;
    // One above the largest distance accepted: up to 8 characters allow 2 edits, 9 allow 3, 12
    // allow 4. On a tie the earlier name in known stays.
    std::size_t bestDistance = std::max<std::size_t>(2, u.size() / 3) + 1;
    for (const std::string& k : known) {
        const std::string l = Lower(k);
        // A part of a known name counts as one edit: "price" is 4 edits from "unitprice" and would
        // otherwise be too far. Under 3 characters this is off, as they occur in too many names.
        const std::size_t d = u.size() >= 3 && l.find(u) != std::string::npos ? 1 : Distance(u, l);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

std::string HexLine(std::span<const uint8_t> bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += Digits[b >> 4];
        out += Digits[b & 15];
    }
    return out;
}

}  // namespace kalto::cli
