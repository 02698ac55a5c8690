#pragma once
// The folders of the person running a tool, where the system says they are.
#include <string>

namespace kalto {

// Settings of a program: $XDG_CONFIG_HOME (else ~/.config) on POSIX, %APPDATA% on Windows; with
// no closing separator; "" when the system names none.
std::string UserConfigFolder();

// Data a program keeps for this user on this machine (the sales journal): $XDG_DATA_HOME (else
// ~/.local/share) on POSIX, %LOCALAPPDATA% (else %APPDATA%) on Windows; with no closing
// separator; "" when the system names none.
std::string UserDataFolder();

// A file name as the program was given it (its arguments, the environment, the folders above)
// in UTF-8, the form SQLite opens: POSIX names are bytes and stay as they are; Windows ones are
// in the ANSI code page.
std::string FileNameAsUtf8(const std::string& name);

// Short-lived files of this user's running programs (locks): $XDG_RUNTIME_DIR, else a folder
// /tmp/kalto-UID made for this user alone, on POSIX; the user's temporary folder on Windows.
// Made when missing; "" when none can be had.
std::string UserRuntimeFolder();

// The process's id, for a lock's holder.
long ProcessId();

}  // namespace kalto
