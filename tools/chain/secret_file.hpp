#pragma once
// Passwords and job keys live in files of their own, named in the configuration; they are read
// at start and never written to a log.
#include <string>

namespace kalto::chain {

// The file's first line (a trailing CR LF or LF dropped). Throws ChainError naming the file,
// never its content, when it cannot be read or the line is empty.
std::string ReadSecretFile(const std::string& path);

}  // namespace kalto::chain
