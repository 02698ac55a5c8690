/*
 * Builds the new content in a temporary file beside the target and renames it into place, so a
 * reader finds either the old file or the whole new one. Write may be called repeatedly, then
 * Commit once. Without a successful Commit the destructor removes the temporary file and the
 * target keeps its content.
 */
#include "platform/replacing_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalto {
namespace {

std::string Why(const std::string& what, const std::string& path) { return what + " " + path + ": " + std::strerror(errno); }

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

ReplacingFile::ReplacingFile(std::string target) : path(std::move(target)) {
    const auto slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // For "data/plu.txt" this gives "data/.plu.txt.XXXXXX", whose X's mkstemp fills in. It shares
    // the target's folder because rename cannot cross file systems.
    std::string name = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." + base + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw FileError(Why("cannot create a file in the folder of", path));
    temporary = name;
    handle = fd;
    // mkstemp makes the file private; the target gets the mode a new file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
}

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(static_cast<int>(handle), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw FileError(Why("cannot write", path));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void ReplacingFile::Commit() {
    // The data must be on disk before the rename, or a crash could leave the target's name on an
    // incomplete file.
    if (::fsync(static_cast<int>(handle)) != 0) throw FileError(Why("cannot write", path));
    if (::close(static_cast<int>(handle)) != 0) {
        // Cleared although close failed, so that Discard does not close the number again.
        handle = -1;
        throw FileError(Why("cannot write", path));
    }
    handle = -1;
    if (::rename(temporary.c_str(), path.c_str()) != 0) throw FileError(Why("cannot replace", path));
    committed = true;
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void ReplacingFile::Discard() {
    if (handle >= 0) ::close(static_cast<int>(handle));
    handle = -1;
    // After a commit the temporary name no longer exists, so there is nothing to remove.
    if (!committed && !temporary.empty()) ::unlink(temporary.c_str());
}

}  // namespace kalto
