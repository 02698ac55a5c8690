#include <cerrno>

#include "platform/os_error.hpp"

namespace kalto {

int32_t LastOsErrorNumber() { return errno; }

}  // namespace kalto
