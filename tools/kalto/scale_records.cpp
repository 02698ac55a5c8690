// The session's calls for hotkeys, label messages and nutrition.
#include <cstring>

#include "platform/code_page.hpp"
#include "records/hotkeys.hpp"
#include "records/message_download.hpp"
#include "records/message_presence.hpp"
#include "records/message_upload.hpp"
#include "records/nutrition.hpp"
#include "tools/kalto/session.hpp"

namespace kalto::cli {

bool ScaleSession::WriteHotkeyPage(int32_t page, const std::array<int32_t, KeysPerPage>& plus) {
    return TransferHotkey(link, plus.data(), page) == 0;
}

bool ScaleSession::ReadHotkeys(std::vector<Ordered>& keys) {
    HotkeyMap map;
    if (!ReadHotkeyMap(link, map)) return false;
    auto entries = map.Entries();
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    keys.clear();
    for (const auto& e : entries) keys.push_back(Ordered{{"Key", e.key}, {"PLU", e.plu}});
    return true;
}

bool ScaleSession::WriteMessage(int32_t number, const std::string& text) {
    return TransferMessage(link, number, Utf8ToAnsi(text)) == 0;
}

bool ScaleSession::PullMessages(const RecordSink& each) {
    MessagePresenceTable presence;  // this session's own
    const int32_t r = UploadMessages(link, presence, [&](const UploadedMessage& m) {
        each(Ordered{{"Number", m.number}, {"MsgText", AnsiToUtf8(m.text)}});
    });
    return r >= 0;
}

bool ScaleSession::ClearMessages() { return kalto::ClearMessages(link) == 0; }

bool ScaleSession::WriteNutritionTable(const std::vector<Ordered>& nutrients) {
    NutritionTableCluster table{};
    char names[NutrientCount][NutrientNameSize + 1]{};
    for (std::size_t k = 0; k < nutrients.size() && k < NutrientCount; ++k) {
        const std::string name = Utf8ToAnsi(nutrients[k].value("Name", std::string()));
        std::memcpy(names[k], name.data(), std::min(name.size(), NutrientNameSize));
        table.Entries[k].Name = names[k];
        table.Entries[k].iUnit = static_cast<uint8_t>(nutrients[k].value("iUnit", 0));
    }
    return TransferNutritionTable(link, table, nutritionUnits) == 0;
}

bool ScaleSession::WriteNutritionValues(std::span<const Ordered> records) {
    PluNutritionCluster cluster{};
    char titles[PluNutritionPerCluster][NutritionTitleSize + 1]{};
    for (std::size_t r = 0; r < records.size() && r < PluNutritionPerCluster; ++r) {
        const Ordered& in = records[r];
        PluNutritionRecord& out = cluster.Records[r];
        out.LFCode = in.value("LFCode", int32_t{0});
        const std::string title = Utf8ToAnsi(in.value("GroupTitle", std::string()));
        std::memcpy(titles[r], title.data(), std::min(title.size(), NutritionTitleSize));
        out.GroupTitle = titles[r];
        const Ordered none = Ordered::array();
        const Ordered& print = in.contains("isPrint") ? in["isPrint"] : none;
        const Ordered& percent = in.contains("percent") ? in["percent"] : none;
        const Ordered& value = in.contains("value") ? in["value"] : none;
        for (std::size_t k = 0; k < NutrientCount; ++k) {
            out.isPrint[k] = k < print.size() && print[k].get<bool>() ? 1 : 0;
            out.percent[k] = k < percent.size() ? percent[k].get<double>() : 0.0;
            out.value[k] = k < value.size() ? value[k].get<double>() : 0.0;
        }
    }
    return TransferPluNutrition(link, cluster, nutritionUnits) == 0;
}

bool ScaleSession::ClearNutrition() { return ClearPluNutrition(link) == 0; }

}  // namespace kalto::cli
