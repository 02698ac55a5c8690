#pragma once
// An exclusive lock on a file beside what one process alone may use (an agent's outbox, a
// collector's folder), held while the object lives; the kernel drops it when the process ends.
#include <string>

namespace kalto::chain {

class FileLock {
public:
    // Throws ChainError(Local) naming `holder` when another process holds the lock.
    FileLock(const std::string& path, const std::string& holder);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd = -1;
};

}  // namespace kalto::chain
