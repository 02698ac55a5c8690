#pragma once
// Record layouts as the settings file can switch them, any value included, from fuzz bytes.
#include <cstdint>

#include "codec/settings.hpp"
#include "support/fuzz_input.hpp"

namespace kalto::fuzz {

inline Settings SettingsFrom(FuzzInput& input) {
    Settings s;
    const uint8_t flags = input.Byte();
    s.useMessage2 = (flags & 1) != 0;
    s.isShowRecomdays = (flags & 2) != 0;
    s.isShowIce = (flags & 4) != 0;
    if ((flags & 8) != 0) s.languageCode = "SRI LANKA";
    // Mostly the decimals hosts use; sometimes any integer the settings file may hold.
    s.position = (flags & 0x10) != 0 ? static_cast<int32_t>(input.Word() | (input.Word() << 16)) : flags >> 6;
    return s;
}

}  // namespace kalto::fuzz
