// What a handle (or an options text alone) works with, as JSON: the target, the speed the login
// found on a serial line, and the settings in effect. The login code is never part of it.
#include "session/scale_info.hpp"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "session/field_limits.hpp"
#include "session/scale_handle.hpp"

namespace kalto {
namespace {

nlohmann::ordered_json SettingsObject(const ScaleOptions& o) {
    const Settings& s = o.values.settings;
    nlohmann::ordered_json j;
    j["decimal"] = s.position;
    j["language"] = s.languageCode;
    j["message2"] = s.useMessage2;
    j["recomdays"] = s.isShowRecomdays;
    j["ice"] = s.isShowIce;
    j["retries"] = o.retries.value_or(DefaultRetryCount);
    j["interval"] = o.interval.value_or(DefaultRetryInterval);
    j["codepage"] = ScaleCodePageName(o.codePage);
    j["trace"] = o.values.traceOn || !o.tracePath.empty();
    j["check"] = o.checkOnClose;
    j["closewait"] = o.closeWait.value_or(0);
    return j;
}

}  // namespace

int32_t CopyJsonText(const std::string& text, char* json, int32_t size) {
    const auto needed = static_cast<int32_t>(text.size() + 1);
    if (json != nullptr && size >= needed) std::memcpy(json, text.c_str(), text.size() + 1);
    return needed;
}

// A text that is no UTF-8 (a language code from a settings file, a port's name) shows with
// replacement characters instead of failing the whole text.
std::string Dump(const nlohmann::ordered_json& j) {
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string OptionsInfoJson(const ScaleOptions& options) {
    nlohmann::ordered_json j = SettingsObject(options);
    j["limits"] = LimitsJson();
    return Dump(j);
}

int32_t ScaleHandle::Info(char* json, int32_t size) {
    return Run([&](TCorvoComm& l) -> int32_t {
        if (json == nullptr && size > 0) throw ShapeError("no place for the text (a null pointer)");
        nlohmann::ordered_json j;
        j["target"] = target.Describe();
        j["baud"] = target.mode == tmCOM ? l.FoundSpeed() : 0;
        const nlohmann::ordered_json settings = SettingsObject(options);
        for (const auto& [key, value] : settings.items()) j[key] = value;
        return CopyJsonText(Dump(j), json, size);
    });
}

}  // namespace kalto
