/*
 * Hands on the calling thread's last Windows error code, signed.
 */
#include <windows.h>

#include "platform/os_error.hpp"

namespace kalto {

int32_t LastOsErrorNumber() { return static_cast<int32_t>(::GetLastError()); }

}  // namespace kalto
