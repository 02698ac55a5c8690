// A reader of INI-style files that behaves as the Windows private-profile reader does for the
// settings the library reads: case-insensitive names, first occurrence wins, blanks trimmed.
// A line is read only as far as a value can reach; the rest of an overlong line is skipped.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/files.hpp"
#include "platform/system.hpp"

namespace kalto {
namespace {

std::string Trim(const std::string& s) {
    const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t b = 0, e = s.size();
    while (b < e && blank(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && blank(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A value in matching quotes loses them, as the profile reader does.
std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

constexpr std::size_t LineRoomBesideValue = 1024;

// The next line into `line`, at most `limit` characters of it: the rest of a longer line is
// skipped and never held. False at the end of the file.
bool ReadLine(std::FILE* in, std::string& line, std::size_t limit) {
    line.clear();
    for (int c = std::getc(in); c != EOF; c = std::getc(in)) {
        if (c == '\n') return true;
        if (line.size() < limit) line.push_back(static_cast<char>(c));
    }
    return !line.empty();
}

}  // namespace

std::string ReadIniString(const std::string& path, const std::string& section, const std::string& key,
                          const std::string& fallback, std::size_t maxChars) {
    // Only a plain file is read (a FIFO or a device would hold the caller for ever).
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(OpenPlainFileForRead(path, nullptr), &std::fclose);
    if (!in) return fallback;
    // Room for a name, the blanks around it and a value of maxChars; a line is read no further.
    const std::size_t lineLimit = maxChars + LineRoomBesideValue;
    std::string line;
    bool inSection = false;
    while (ReadLine(in.get(), line, lineLimit)) {
        const std::string t = Trim(line);
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            const std::size_t close = t.find(']');
            inSection = close != std::string::npos && SameName(Trim(t.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection) continue;
        const std::size_t eq = t.find('=');
        if (eq == std::string::npos || !SameName(Trim(t.substr(0, eq)), key)) continue;
        std::string value = Unquote(Trim(t.substr(eq + 1)));
        if (value.size() > maxChars) value.resize(maxChars);
        return value;
    }
    return fallback;
}

}  // namespace kalto
