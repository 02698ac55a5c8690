#pragma once
// The options of a handle: NULL or "" for the defaults, "key=value;key=value..." (blanks around
// keys and values ignored, keys in any letter case), or the path of a settings file on its own.
//
//   key        value                                      default
//   settings   a settings file, read first (the other keys then override it)
//   login      the login code, four digits                1234
//   retries    repetitions after the first attempt, 0-10  6
//   interval   reply wait of one attempt in ms, 1-600000  800
//   decimal    price decimals ([Decimal] Position), 0-8   2
//   language   [Language] Code                            CHINESE
//   message2   1: [Default] Use Message2 on               0
//   recomdays  1: [Function] isShowRecomdays on           0
//   ice        1: [Function] isShowIce on                 0
//   trace      1 or a file: the link's trace on (to that file); 0 off   off
//   capture    a pcapng file of every exchange (docs/OPERATORS.md, "Seeing the wire")
//   codepage   the scale's code page: cp1252 or latin1    cp1252
//   check      0: the close logs out without checking first  1
//   closewait  the close's check and logout: one attempt each, waiting at most this many ms
//              (1-600000)                                  the retries and interval
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/scale_code_page.hpp"
#include "settings/settings_file.hpp"

namespace kalto {

inline constexpr int32_t MaxRetryInterval = 600000;

struct ScaleOptions {
    SettingsFileValues values;
    std::optional<int32_t> retries;
    std::optional<int32_t> interval;
    std::string tracePath;  // empty: the link's default file
    std::string capturePath;
    ScaleCodePage codePage = ScaleCodePage::Cp1252;
    bool checkOnClose = true;
    std::optional<int32_t> closeWait;
};

// The options, or nothing with the reason in error.
std::optional<ScaleOptions> ParseScaleOptions(std::string_view text, std::string& error);

}  // namespace kalto
