/*
 * Reads errno as it stands, so call these before another call overwrites it.
 */
#include <cerrno>
#include <cstring>

#include "platform/os_error.hpp"
#include "platform/posix/errno_text.hpp"

namespace kalto {

int32_t LastOsErrorNumber() { return errno; }

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace kalto
