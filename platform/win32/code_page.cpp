/*
 * Converts text between the system's ANSI code page and UTF-8 by way of UTF-16, since the Windows
 * calls convert only to or from wide characters. Each direction widens into the thread's scratch
 * string, then appends the narrowed result to the caller's output.
 */
#include "platform/code_page.hpp"

#include <windows.h>

namespace kalto {

namespace {

// UTF-16 between the two steps; kept per thread so that steady use allocates nothing.
std::wstring& WideScratch() {
    thread_local std::wstring scratch;
    return scratch;
}

int ClampLength(std::size_t size) { return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size); }

void Widen(UINT codePage, std::string_view text, std::wstring& wide) {
    // The scratch still holds the previous call's text. Clearing it first means that empty or
    // unconvertible input appends nothing, not old text.
    wide.clear();
    if (text.empty()) {
        return;
    }
    const int length = ClampLength(text.size());
    // A call with no output buffer only returns the length needed; the second call fills it.
    const int needed = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (needed <= 0) {
        return;
    }
    wide.resize(static_cast<std::size_t>(needed));
    MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), needed);
}

void AppendNarrowed(UINT codePage, const std::wstring& wide, std::string& out) {
    if (wide.empty()) {
        return;
    }
    const int length = ClampLength(wide.size());
    const int needed = WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        return;
    }
    // Text already in out stays: with 5 bytes there and 3 needed, the new ones land at offset 5.
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(needed));
    WideCharToMultiByte(codePage, 0, wide.data(), length, out.data() + start, needed, nullptr, nullptr);
}

}  // namespace

void AppendAnsiAsUtf8(std::string_view ansi, std::string& out) {
    std::wstring& wide = WideScratch();
    Widen(CP_ACP, ansi, wide);
    AppendNarrowed(CP_UTF8, wide, out);
}

void AppendUtf8AsAnsi(std::string_view utf8, std::string& out) {
    std::wstring& wide = WideScratch();
    Widen(CP_UTF8, utf8, wide);
    AppendNarrowed(CP_ACP, wide, out);
}

}  // namespace kalto
