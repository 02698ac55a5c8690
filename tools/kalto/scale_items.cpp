// The session's item calls over the handle API. Items cross in the shapes of docs/FILES.md both
// ways; a pulled item is put in the file order with its numbers as the library wrote them (each
// the decimal of its step on the scale).
#include "tools/kalto/record_output.hpp"
#include "tools/kalto/session.hpp"

namespace kalto::cli {
// An item of the library in the file order.
Ordered ItemFromLibraryJson(const Ordered& lib, const Settings& settings) {
    Ordered item = Ordered::object();
    item["LFCode"] = lib.value("LFCode", int64_t{0});
    item["Name"] = lib.value("Name", std::string());
    if (settings.isShowRecomdays && !settings.IsSriLanka()) item["Recomdays"] = lib.value("Recomdays", int64_t{0});
    item["Code"] = lib.value("Code", std::string());
    item["UnitPrice"] = lib.value("UnitPrice", Ordered(0));
    item["WeightUnit"] = lib.value("WeightUnit", int64_t{0});
    item["QtyUnit"] = lib.value("QtyUnit", int64_t{0});
    item["Tare"] = lib.value("Tare", Ordered(0));
    if (settings.isShowIce) item["Ice"] = lib.value("Ice", Ordered(0));
    item["PackageWeight"] = lib.value("PackageWeight", Ordered(0));
    for (const char* key : {"PackageType", "Tolerance", "Deptment", "BarCode"}) item[key] = lib.value(key, int64_t{0});
    item["IsLock"] = lib.value("IsLock", false);
    for (const char* key : {"ShlefTime", "Message1", "Message2", "MultiLabel", "Rebate", "HotKey"})
        item[key] = lib.value(key, int64_t{0});
    return item;
}

ScaleResult<> ScaleClient::WriteItems(std::span<const Ordered> items) {
    Ordered block = Ordered::array();
    for (std::size_t i = 0; i < items.size() && i < 4; ++i) block.push_back(items[i]);
    return Attempt([&](kaltodrv::Scale& s) { s.itemsPush(block.dump()); });
}

ScaleResult<> ScaleClient::PullItems(const RecordSink& each) {
    return Attempt([&](kaltodrv::Scale& s) {
        s.itemsPull([&](const char* json, int32_t, int32_t) {
            each(ItemFromLibraryJson(Ordered::parse(json), settings));
            return true;
        });
    });
}

ScaleResult<> ScaleClient::ClearItems() {
    return Attempt([](kaltodrv::Scale& s) { s.itemsClear(); });
}

}  // namespace kalto::cli
