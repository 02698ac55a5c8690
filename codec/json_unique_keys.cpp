#include "codec/json_unique_keys.hpp"

#include <algorithm>
#include <vector>

namespace kalto {

nlohmann::json ParseWithUniqueKeys(std::string_view text) {
    using Json = nlohmann::json;
    std::vector<std::vector<std::string>> keysOfOpenObjects;
    std::size_t record = 0;
    const Json::parser_callback_t noKeyTwice = [&](int depth, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                if (depth == 1) ++record;
                keysOfOpenObjects.emplace_back();
                break;
            case Json::parse_event_t::object_end:
                if (!keysOfOpenObjects.empty()) keysOfOpenObjects.pop_back();
                break;
            case Json::parse_event_t::key: {
                if (keysOfOpenObjects.empty()) break;
                std::vector<std::string>& keys = keysOfOpenObjects.back();
                const std::string& key = parsed.get_ref<const std::string&>();
                if (std::find(keys.begin(), keys.end(), key) != keys.end()) throw RepeatedJsonKey(record, key);
                keys.push_back(key);
                break;
            }
            default: break;
        }
        return true;
    };
    return Json::parse(text, noKeyTwice, false);
}

}  // namespace kalto
