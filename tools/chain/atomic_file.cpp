/*
 * Creates folders and replaces files through POSIX calls, turning failures into ChainError of kind
 * Local with the errno text; WriteFileAtomically expects the target's folder to exist already.
 */
#include "tools/chain/atomic_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/chain/broker_config.hpp"
#include "tools/chain/chain_error.hpp"

namespace kalto::chain {

namespace {

std::string Why() { return std::strerror(errno); }

bool WriteAll(int fd, const std::string& content) {
    std::size_t done = 0;
    // write may take less than it was given: if 4096 of 10000 bytes go out, the next round starts
    // at 4096 with 5904 left. A call interrupted by a signal is simply repeated.
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void EnsureFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return;
    throw ChainError("cannot create the folder " + path + ": " + Why(), Failure::Local);
}

void WriteFileAtomically(const std::string& path, const std::string& content) {
    // It lies in the target's folder because rename cannot cross file systems; the process id
    // keeps two processes from sharing it.
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw ChainError("cannot write " + temp + ": " + Why(), Failure::Local);
    const bool written = WriteAll(fd, content) && ::fsync(fd) == 0;
    // Taken before close, which may overwrite errno.
    const std::string why = written ? std::string() : Why();
    ::close(fd);
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string reason = written ? Why() : why;
        ::unlink(temp.c_str());
        throw ChainError("cannot write " + path + ": " + reason, Failure::Local);
    }
    const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace kalto::chain
