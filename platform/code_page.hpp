#pragma once
// Conversion between the host's 8-bit texts (the system's ANSI code page) and UTF-8, the form
// the JSON reader and writer work in.
//
// POSIX has no system ANSI code page: there every byte b stands for the character U+00bb
// (ISO 8859-1), so all 256 byte values go through a round trip unchanged. On Windows the
// conversion goes through UTF-16 with the system's ANSI code page (CP_ACP), as every other
// program on that machine does it; a byte the code page has no character for becomes what
// the system maps it to.
//
// Narrowing a character the 8-bit side cannot hold (above U+00FF on POSIX, or absent from the
// code page on Windows) gives '?', one per UTF-16 unit (so "??" for a character beyond
// U+FFFF); a malformed UTF-8 byte gives '?' too. Both builds agree on this.
//
// The Append forms add to `out` and allocate only when out's capacity must grow, so a loop
// that reuses its strings converts without allocating in steady state.
#include <string>
#include <string_view>

namespace kalto {

void AppendAnsiAsUtf8(std::string_view ansi, std::string& out);
void AppendUtf8AsAnsi(std::string_view utf8, std::string& out);

inline std::string AnsiToUtf8(std::string_view ansi) {
    std::string out;
    AppendAnsiAsUtf8(ansi, out);
    return out;
}

inline std::string Utf8ToAnsi(std::string_view utf8) {
    std::string out;
    AppendUtf8AsAnsi(utf8, out);
    return out;
}

}  // namespace kalto
