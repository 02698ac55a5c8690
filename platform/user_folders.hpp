#pragma once
// The folders of the person running a tool, where the system says they are.
#include <string>

namespace kalto {

// Settings of a program: $XDG_CONFIG_HOME (else ~/.config) on POSIX, %APPDATA% on Windows; with
// no closing separator; "" when the system names none.
std::string UserConfigFolder();

// Short-lived files of this user's running programs (locks): $XDG_RUNTIME_DIR, else a folder
// /tmp/kalto-UID made for this user alone, on POSIX; the user's temporary folder on Windows.
// Made when missing; "" when none can be had.
std::string UserRuntimeFolder();

// The process's id, for a lock's holder.
long ProcessId();

}  // namespace kalto
