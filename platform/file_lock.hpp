#pragma once
// An advisory lock on a file that the system drops when its process ends (flock on POSIX, a
// byte-range lock on Windows): a second holder is refused while the first holds it, however the
// first one ends. The file's text (who holds it) stays readable to others.
#include <string>

namespace kalto {

class FileLock {
public:
    // Opens (or makes) the file; throws FileError naming what failed.
    explicit FileLock(std::string path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock at once, or answers false when another holds it.
    bool TryLock();
    // Replaces the file's text (the holder's description), while locked.
    void WriteText(const std::string& text);
    // The file's text as its holder wrote it.
    std::string ReadText() const;
    const std::string& Path() const { return path; }

private:
    std::string path;
    long long handle = -1;
    bool locked = false;
};

}  // namespace kalto
