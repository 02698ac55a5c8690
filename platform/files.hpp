#pragma once
// Files the library names from its settings and options (the settings file, the trace, the
// capture): opened only when they are plain files, and never in a way that waits on what the
// path names (a FIFO that no one writes, a device, a pipe), so a wrong path is a clear refusal
// instead of a call that never returns.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace kalto {

enum class PathKind : uint8_t { Missing, Regular, Folder, Other };

// What the path names now (links followed).
PathKind KindOfPath(const std::string& path);

// Why a file at path cannot be created or written, or nothing: a folder, something that is
// no plain file, or a folder before its name that does not exist. Nothing is created.
std::optional<std::string> WritableFileProblem(const std::string& path);

enum class FileWrite : uint8_t {
    Replace,  // from empty
    Append,   // after what the file holds
};

// Opens (creates) a plain file for writing; nullptr with the reason in why (may be null) when
// the path is no plain file or cannot be written. exclusive: refused while another opening
// that asked the same holds it (in this process or another), and the file is only emptied
// once it is held.
std::FILE* OpenPlainFileForWrite(const std::string& path, FileWrite mode, bool exclusive, std::string* why);

// Opens a plain file for reading; nullptr with the reason in why (may be null) otherwise.
std::FILE* OpenPlainFileForRead(const std::string& path, std::string* why);

}  // namespace kalto
