#pragma once
// A Windows error code in the system's own words, with the number for a search:
// "The system cannot find the path specified (error 3)".
#include <string>

namespace kalto {

std::string SystemErrorText(unsigned long code);

}  // namespace kalto
