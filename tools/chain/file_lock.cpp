/*
 * Takes an exclusive flock without waiting, on a file created when missing, and reports either
 * failure as a local ChainError.
 */
#include "tools/chain/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/chain/chain_error.hpp"

namespace kalto::chain {

FileLock::FileLock(const std::string& path, const std::string& holder) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw ChainError("cannot open " + path + ": " + std::strerror(errno), Failure::Local);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw ChainError("another " + holder + " (it holds " + path + ")", Failure::Local);
    }
}

// Closing the descriptor gives up the lock; the file stays.
FileLock::~FileLock() { ::close(fd); }

}  // namespace kalto::chain
