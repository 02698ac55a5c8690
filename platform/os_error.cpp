/*
 * Turns an error number into the system's text, cut of trailing line ends, full stops and spaces
 * so it fits inside a message.
 */
#include "platform/os_error.hpp"

#include <system_error>

namespace kalto {

std::string OsErrorText(int32_t number) {
    if (number == 0) return {};
    std::string text = std::system_category().message(number);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(number) : text;
}

}  // namespace kalto
