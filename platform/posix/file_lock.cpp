/*
 * Holds a lock file through one descriptor: opened in the constructor, locked by TryLock, closed
 * by the destructor. The text is read and written by position, so no call depends on a file offset
 * left by another.
 */
#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/replacing_file.hpp"

namespace kalto {

FileLock::FileLock(std::string p) : path(std::move(p)) {
    // O_NOFOLLOW refuses a symbolic link as the last part of the path; O_CLOEXEC keeps a program
    // started by exec from inheriting the descriptor and, with it, the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw FileError("cannot open the lock file " + path + ": " + std::strerror(errno));
    handle = fd;
}

FileLock::~FileLock() {
    if (handle >= 0) ::close(static_cast<int>(handle));  // drops the lock too
}

bool FileLock::TryLock() {
    if (locked) return true;
    while (::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) != 0) {
        // A signal only repeats the attempt; every other error counts as not locked.
        if (errno != EINTR) return false;
    }
    locked = true;
    return true;
}

void FileLock::WriteText(const std::string& text) {
    const int fd = static_cast<int>(handle);
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        throw FileError("cannot write the lock file " + path + ": " + std::strerror(errno));
}

std::string FileLock::ReadText() const {
    std::string text;
    char buffer[512];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(static_cast<int>(handle), buffer, sizeof buffer, at);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

}  // namespace kalto
