#pragma once
// The settings that switch record layouts. The library reads them from the settings file at every
// connect (interface/), and hands a copy to each record operation; nothing below interface/ keeps them.
#include <cstdint>
#include <string>

namespace kalto {

struct Settings {
    std::string languageCode;      // [Language] Code, upper-cased (a to z only); empty before the first connect
    bool useMessage2 = false;      // [Default] Use Message2
    int32_t position = 2;          // [Decimal] Position: decimals of a price
    bool isShowRecomdays = false;  // [Function] isShowRecomdays
    bool isShowIce = false;        // [Function] isShowIce

    // "SRI LANKA" selects the other division of the PLU name field on upload.
    bool IsSriLanka() const { return languageCode == "SRI LANKA"; }
};

}  // namespace kalto
