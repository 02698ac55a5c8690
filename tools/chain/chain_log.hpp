#pragma once
// The chain tools' log: one line at a time on stderr with a UTC time stamp. Never given a secret.
#include <string>

namespace kalto::chain {

void Log(const std::string& line);

}  // namespace kalto::chain
