/*
 * Reads the JSON texts in which the library reports its settings and limits, and turns a text of
 * the wrong shape into a CliError that quotes it.
 */
#include "tools/kalto/scale_settings.hpp"

#include <nlohmann/json.hpp>

#include "kaltodrv.hpp"

#include "tools/kalto/exit_codes.hpp"

namespace kalto::cli {

Settings SettingsFromInfo(const std::string& json) {
    const nlohmann::json info = nlohmann::json::parse(json, nullptr, false);
    // With exceptions off, a text that does not parse yields a discarded value, which is no object
    // either, so this one test covers both cases.
    if (!info.is_object()) throw CliError(Exit::Failed, "the library's settings text is no JSON object: " + json);
    Settings s;
    s.languageCode = info.value("language", std::string());
    s.useMessage2 = info.value("message2", false);
    s.position = info.value("decimal", 2);
    s.isShowRecomdays = info.value("recomdays", false);
    s.isShowIce = info.value("ice", false);
    return s;
}

const nlohmann::ordered_json& LibraryLimits() {
    // Set up on the first call, also when several threads arrive at once; if the set-up throws,
    // the next call tries again.
    static const nlohmann::ordered_json limits = [] {
        const std::string text = kaltodrv::Scale::optionsInfo("");
        const auto info = nlohmann::ordered_json::parse(text, nullptr, false);
        if (!info.is_object() || !info.contains("limits") || !info["limits"].is_object())
            throw CliError(Exit::Failed, "the library's options text holds no table of limits: " + text);
        return info["limits"];
    }();
    return limits;
}

}  // namespace kalto::cli
