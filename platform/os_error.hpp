#pragma once
// The system's own error numbers: errno on POSIX, GetLastError (which WSAGetLastError reads too)
// on Windows, and their texts from std::system_category() on both.
#include <cstdint>
#include <string>

namespace kalto {

// The calling thread's last system error.
int32_t LastOsErrorNumber();

// The system's words for an error number ("No such file or directory", "The system cannot find
// the path specified"); "" for 0.
std::string OsErrorText(int32_t number);

}  // namespace kalto
