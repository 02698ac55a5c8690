#include "platform/system.hpp"

#include "platform/files.hpp"

#include <windows.h>

namespace kalto {

LocalDateTime ReadLocalClock() {
    SYSTEMTIME date, time;
    // The date from one reading, the time from a second one made right after it.
    GetLocalTime(&date);
    GetLocalTime(&time);
    return LocalDateTime{date.wYear, date.wMonth, date.wDay, time.wHour, time.wMinute, time.wSecond};
}

void ShowNotice(const std::string& text) { MessageBoxA(nullptr, text.c_str(), "", MB_OK | MB_ICONINFORMATION); }

void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void PauseMs(int32_t ms) { Sleep(static_cast<DWORD>(ms)); }

std::string HostExecutableFolder() {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    const std::size_t slash = s.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".\\") : s.substr(0, slash + 1);
}

std::string ReadIniString(const std::string& path, const std::string& section, const std::string& key,
                          const std::string& fallback, std::size_t maxChars) {
    // A folder, a pipe or a device is no settings file (the profile reader could wait on it).
    if (const PathKind kind = KindOfPath(path); kind == PathKind::Folder || kind == PathKind::Other) return fallback;
    std::string buffer(maxChars + 1, '\0');
    const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), buffer.data(),
                                             static_cast<DWORD>(buffer.size()), path.c_str());
    buffer.resize(n);
    return buffer;
}

int64_t MonotonicMs() { return static_cast<int64_t>(GetTickCount64()); }

// A console only, and only one that takes the erase-to-end-of-line sequence (virtual-terminal
// processing, switched on here; consoles before Windows 10 refuse it). A file, a pipe or NUL (a
// character device, which _isatty would call a terminal) get plain lines.
bool StandardErrorIsTerminal() {
    // A console redraws a line after a carriage return; no escape sequence is needed (consoles
    // that say they take them may still show them as text, as wine's does).
    const HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

}  // namespace kalto
