/*
 * Finds the user's folders from the environment: an XDG variable counts only when it starts with a
 * slash, else the path is built from HOME, or under /tmp for the runtime folder. An empty string
 * means no usable folder.
 */
#include "platform/user_folders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace kalto {

std::string UserConfigFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config";
    return "";
}

std::string UserDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share";
    return "";
}

std::string FileNameAsUtf8(const std::string& name) { return name; }

std::string UserRuntimeFolder() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/') return xdg;
    // A folder of this user's own: nobody else may make or change what is in it.
    const std::string folder = "/tmp/kalto-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    struct stat info {};
    // The folder may exist already, so this check decides, not the result of mkdir. lstat does not
    // follow a symbolic link, so a link fails S_ISDIR; mode 0750 fails too, as 0750 & 077 is 050.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return "";
    return folder;
}

long ProcessId() { return static_cast<long>(::getpid()); }

}  // namespace kalto
