#pragma once
// A file written whole or not at all: the content goes to a temporary file beside it, is
// flushed to the disk, and is renamed over the name; then the folder is flushed too, so the
// new name survives a power cut.
#include <string>

namespace kalto::chain {

// Throws ChainError; on failure the old file (if any) is unchanged and no temporary is left.
void WriteFileAtomically(const std::string& path, const std::string& content);
// Creates the folder (one level) when it does not exist; throws ChainError.
void EnsureFolder(const std::string& path);

}  // namespace kalto::chain
