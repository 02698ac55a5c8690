/*
 * Looks up the current user's folders in the environment and through the Win32 temp path, with an
 * empty string as the answer when no folder is found.
 */
#include "platform/user_folders.hpp"

#include <windows.h>

#include <cstdlib>

#include "platform/code_page.hpp"

namespace kalto {

std::string UserConfigFolder() {
    const char* appData = std::getenv("APPDATA");
    return appData && *appData ? appData : "";
}

std::string UserDataFolder() {
    // The local one: a roaming profile would carry a database between machines at logon.
    for (const char* name : {"LOCALAPPDATA", "APPDATA"}) {
        if (const char* folder = std::getenv(name); folder && *folder) return folder;
    }
    return "";
}

std::string FileNameAsUtf8(const std::string& name) { return AnsiToUtf8(name); }

std::string UserRuntimeFolder() {
    char folder[MAX_PATH + 1] = {0};
    const DWORD n = GetTempPathA(sizeof folder, folder);
    // GetTempPathA answers 0 on failure and the needed size when the buffer is too short; past
    // this line n is the path's length without its terminator.
    if (n == 0 || n > MAX_PATH) return "";
    std::string path(folder, n);
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

}  // namespace kalto
