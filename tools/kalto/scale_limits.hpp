#pragma once
// What the scale holds, as the tool checks input files against it before anything is sent
// (the library checks again): hotkey pages, the nutrition table, frame payloads, line speeds.
#include <array>
#include <cstddef>
#include <cstdint>

namespace kalto::cli {

inline constexpr std::size_t KeysPerPage = 84;          // keys of one hotkey page
inline constexpr int32_t HotkeyPagesRead = 3;           // pages of keys 1 to 252
inline constexpr std::size_t NutrientCount = 12;        // nutrients of the nutrition table
inline constexpr std::size_t PluNutritionPerCluster = 4;  // items' nutrition values a frame
inline constexpr std::size_t NutrientNameSize = 14;     // bytes of a nutrient's name
inline constexpr std::size_t NutritionTitleSize = 12;   // bytes of an item's group title
inline constexpr std::size_t PayloadSize = 256;         // payload bytes of a frame
inline constexpr std::array<int32_t, 5> LineSpeeds = {9600, 19200, 38400, 57600, 115200};

}  // namespace kalto::cli
