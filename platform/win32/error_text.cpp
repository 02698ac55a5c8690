#include "platform/win32/error_text.hpp"

#include "platform/os_error.hpp"

namespace kalto {

std::string SystemErrorText(unsigned long code) {
    // The system's words from std::system_category(), as on every system, with the number.
    const std::string words = OsErrorText(static_cast<int32_t>(code));
    const std::string number = "error " + std::to_string(code);
    return words.empty() || words == number ? number : words + " (" + number + ")";
}

}  // namespace kalto
