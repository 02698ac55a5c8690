#pragma once
// What a failed system call tells, for the errors the POSIX rooms throw: "what: the system's
// words for errno" ("tcgetattr: Input/output error").
#include <string>

namespace kalto {

std::string ErrnoText(const std::string& what);

}  // namespace kalto
