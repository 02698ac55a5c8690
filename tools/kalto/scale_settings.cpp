/*
 * Turns the library's JSON settings text into a Settings value, giving a default to each key that
 * is absent.
 */
#include "tools/kalto/scale_settings.hpp"

#include <nlohmann/json.hpp>

#include "tools/kalto/exit_codes.hpp"

namespace kalto::cli {

Settings SettingsFromInfo(const std::string& json) {
    // With exceptions off, malformed text parses to a discarded value, which the object check
    // refuses along with arrays and numbers.
    const nlohmann::json info = nlohmann::json::parse(json, nullptr, false);
    if (!info.is_object()) throw CliError(Exit::Failed, "the library's settings text is no JSON object: " + json);
    Settings s;
    s.languageCode = info.value("language", std::string());
    s.useMessage2 = info.value("message2", false);
    s.position = info.value("decimal", 2);
    s.isShowRecomdays = info.value("recomdays", false);
    s.isShowIce = info.value("ice", false);
    return s;
}

}  // namespace kalto::cli
