#pragma once
#include <array>
#include <cstdint>

namespace kalto {

// Serial speeds by TBaudRate.
inline constexpr std::array<int32_t, 5> BaudTable = {9600, 19200, 38400, 57600, 115200};

}  // namespace kalto
