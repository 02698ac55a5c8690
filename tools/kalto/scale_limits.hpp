#pragma once
// What the scale holds beyond the library's table of field limits (LibraryLimits): hotkey
// pages, the nutrition records a frame carries, frame payloads, line speeds. The numbers are
// the protocol's own (codec/, header-only constants; nothing of the driver).
#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/frame_layout.hpp"
#include "codec/hotkey_layout.hpp"
#include "codec/nutrition_wire_layout.hpp"

namespace kalto::cli {

inline constexpr std::size_t KeysPerPage = hotkeywire::KeysPerPage;                      // keys of one hotkey page
inline constexpr int32_t HotkeyPagesRead = hotkeywire::PagesKept;                        // pages of keys 1 to 252
inline constexpr std::size_t PluNutritionPerCluster = nutritionwire::RecordsPerCluster;  // a frame's
inline constexpr std::size_t PayloadSize = kalto::PayloadSize;                           // payload bytes of a frame
inline constexpr std::array<int32_t, 5> LineSpeeds = {9600, 19200, 38400, 57600, 115200};

}  // namespace kalto::cli
