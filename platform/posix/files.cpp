/*
 * Opens plain files and refuses everything else. Both openers go through OpenPlain, which checks
 * the opened descriptor rather than the path, so the path cannot change between check and use.
 * They then wrap the descriptor in a FILE, which owns it from there on.
 */
#include "platform/files.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalto {
namespace {

constexpr const char* NoPlainFile = "no plain file (a FIFO, a pipe or a device)";

void Tell(std::string* why, const std::string& text) {
    if (why) *why = text;
}

// Opens without blocking (a FIFO with no writer or reader would hold open() for ever), then
// keeps the descriptor only for a plain file, switched back to blocking I/O.
int OpenPlain(const std::string& path, int flags, std::string* why) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        // ENXIO is what a FIFO without a reader gives to a non-blocking open for writing.
        Tell(why, errno == ENXIO ? std::string(NoPlainFile) : std::strerror(errno));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A folder can be opened for reading and is caught here. If fstat failed, st is still
        // zeroed and the text is NoPlainFile.
        Tell(why, S_ISDIR(st.st_mode) ? "a folder" : NoPlainFile);
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

PathKind KindOfPath(const std::string& path) {
    struct stat st {};
    // Any failure of stat counts as Missing, for instance a folder on the way that may not be
    // searched.
    if (::stat(path.c_str(), &st) != 0) return PathKind::Missing;
    if (S_ISREG(st.st_mode)) return PathKind::Regular;
    if (S_ISDIR(st.st_mode)) return PathKind::Folder;
    return PathKind::Other;
}

std::FILE* OpenPlainFileForWrite(const std::string& path, FileWrite mode, bool exclusive, std::string* why) {
    // O_TRUNC is left out on purpose: it would empty the file at open, before flock could refuse a
    // second writer.
    const int fd = OpenPlain(path, O_WRONLY | O_CREAT | (mode == FileWrite::Append ? O_APPEND : 0), why);
    if (fd < 0) return nullptr;
    if (exclusive && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        Tell(why, errno == EWOULDBLOCK ? std::string("in use by another handle or program") : std::strerror(errno));
        ::close(fd);
        return nullptr;
    }
    if (mode == FileWrite::Replace && ::ftruncate(fd, 0) != 0) {
        Tell(why, std::strerror(errno));
        ::close(fd);
        return nullptr;
    }
    // With fdopen, "wb" does not truncate, so the ftruncate above is what empties the file.
    std::FILE* file = ::fdopen(fd, mode == FileWrite::Append ? "ab" : "wb");
    if (!file) {
        Tell(why, std::strerror(errno));
        ::close(fd);
    }
    return file;
}

std::FILE* OpenPlainFileForRead(const std::string& path, std::string* why) {
    const int fd = OpenPlain(path, O_RDONLY, why);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        Tell(why, std::strerror(errno));
        ::close(fd);
    }
    return file;
}

}  // namespace kalto
