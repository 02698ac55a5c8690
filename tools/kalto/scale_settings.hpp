#pragma once
// The settings the tool shapes records by (decimals of prices, the item layout switches) and the
// limits it checks files against, as the library reports them for a settings file or an open
// scale (kaltoOptionsInfo, kaltoScaleInfo): the tool never reads the settings file itself.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace kalto::cli {

struct Settings {
    std::string languageCode;      // [Language] Code
    bool useMessage2 = false;      // [Default] Use Message2
    int32_t position = 2;          // [Decimal] Position: decimals of a price
    bool isShowRecomdays = false;  // [Function] isShowRecomdays
    bool isShowIce = false;        // [Function] isShowIce

    // "SRI LANKA" divides the item name field otherwise.
    bool IsSriLanka() const { return languageCode == "SRI LANKA"; }
};

// The settings of an info text of the library (its keys decimal, language, message2,
// recomdays, ice); throws CliError(Failed) for a text that is no such object.
Settings SettingsFromInfo(const std::string& json);

// The library's table of field limits (the member "limits" of kaltoOptionsInfo's text), asked
// for once; throws CliError(Failed) when the library's text holds none.
const nlohmann::ordered_json& LibraryLimits();

}  // namespace kalto::cli
