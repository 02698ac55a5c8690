#pragma once
// A file that is replaced only when it is complete: the bytes go to a temporary file in the
// same folder, and Commit flushes it to the disk and renames it over the target. Until then,
// and when Commit is never reached (an error, an interruption), the target stays as it was and
// the temporary file is removed.
#include <stdexcept>
#include <string>
#include <string_view>

namespace kalto {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ReplacingFile {
public:
    // Creates the temporary file beside `path`; throws FileError naming what failed.
    explicit ReplacingFile(std::string path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Throws FileError when the bytes cannot be written.
    void Write(std::string_view bytes);
    // Flushes to the disk and renames over the target; throws FileError (the target unchanged).
    void Commit();

    const std::string& Path() const { return path; }
    const std::string& TemporaryPath() const { return temporary; }

private:
    void Discard();

    std::string path;
    std::string temporary;
    long long handle = -1;
    bool committed = false;
};

}  // namespace kalto
