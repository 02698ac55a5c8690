// Hotkeys on a handle: {"Key": 1 to 252, "PLU": 0 to 999999}. A push writes every page of 84
// keys that the records name a key of; the page's other keys become empty.
#include <array>
#include <map>

#include "records/hotkeys.hpp"
#include "session/field_limits.hpp"
#include "session/pull_delivery.hpp"
#include "session/scale_handle.hpp"

namespace kalto {

// Works in two passes: every record is read and sorted into pages first, and only then is the
// first page sent.
int32_t ScaleHandle::HotkeysPush(const char* json) {
    return Run([&](TCorvoComm& l) -> int32_t {
        const std::vector<nlohmann::json> records = ParseRecordArray(json, "hotkeys");
        // Collects the records of one page into one transfer, whatever their order in the file;
        // the map also sends the pages in ascending order.
        std::map<int32_t, std::array<int32_t, KeysPerPage>> pages;
        UniqueKeys keysSeen("hotkeys", "Key");
        for (std::size_t i = 0; i < records.size(); ++i) {
            const FieldReader r(records[i], "hotkey " + std::to_string(i + 1), {"Key", "PLU"});
            const FieldLimit& keyLimit = HotkeyLimit("Key");
            const FieldLimit& pluLimit = HotkeyLimit("PLU");
            const int64_t key = r.Integer("Key", keyLimit.min, keyLimit.max, 0, keyLimit.required);
            const int64_t plu = r.Integer("PLU", pluLimit.min, pluLimit.max, 0, pluLimit.required);
            // Without this check a second record for the same key would silently replace the first
            // one's item number in the page.
            keysSeen.Add(key, i);
            // Keys count from 1, pages and slots from 0: key 85 gives page 1, slot 0, and key 252
            // gives page 2, slot 83.
            const auto page = static_cast<int32_t>((key - 1) / static_cast<int64_t>(KeysPerPage));
            // Creates the page filled with zeros (empty keys) at its first record; later records
            // get the existing page with its keys kept.
            auto& keys = pages.try_emplace(page, std::array<int32_t, KeysPerPage>{}).first->second;
            keys[static_cast<std::size_t>((key - 1) % static_cast<int64_t>(KeysPerPage))] = static_cast<int32_t>(plu);
        }
        int32_t pagesDone = 0;
        for (const auto& [page, keys] : pages) {
            // Stops at the first failure; pages sent before it are not taken back.
            if (TransferHotkey(l, keys.data(), page) != 0)
                return ExchangeFailure(l, "hotkeys push, page " + std::to_string(page + 1));
            // Progress counts pages while the result counts records: keys 1, 2 and 85 end at 2 of
            // 2 and return 3.
            Progress(++pagesDone, static_cast<int32_t>(pages.size()));
        }
        return static_cast<int32_t>(records.size());
    });
}

int32_t ScaleHandle::HotkeysPull(KaltoRecordCallback callback, void* user) {
    return Run([&](TCorvoComm& l) -> int32_t {
        HotkeyMap map;
        PullDelivery delivery(*this, l, callback, user);
        // The whole map is read before the first record is delivered, so a failed read delivers
        // none and the total is known from the start.
        if (!ReadHotkeyMap(l, map)) return delivery.Result(-1, "hotkeys pull");
        RecordWriter json;
        const auto total = static_cast<int32_t>(map.Entries().size());
        for (const HotkeyMap::Entry& e : map.Entries()) {
            json.Begin();
            json.Integer("Key", e.key);
            json.Integer("PLU", e.plu);
            delivery.Deliver(json.Finish(), total);
        }
        return delivery.Result(0, "hotkeys pull");
    });
}

}  // namespace kalto
