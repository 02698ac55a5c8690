// The session's item calls over the handle API. Items cross in the shapes of docs/FILES.md both
// ways; a pulled item is put in the file order with its numbers exact to their decimals.
#include <cmath>

#include "tools/kalto/decimal_text.hpp"
#include "tools/kalto/record_output.hpp"
#include "tools/kalto/session.hpp"

namespace kalto::cli {
namespace {

// A number the library computed as steps / divisor, as the exact decimal it stands for.
Ordered Exact(const Ordered& value, int decimals) {
    const double v = value.is_number() ? value.get<double>() : 0.0;
    const double steps = std::round(v * std::pow(10.0, decimals));
    return ShortestNumber(steps / std::pow(10.0, decimals));
}

}  // namespace

// An item of the library in the file order, prices and weights exact to their decimals.
Ordered ItemFromLibraryJson(const Ordered& lib, const Settings& settings) {
    Ordered item = Ordered::object();
    const int32_t unit = lib.value("WeightUnit", int32_t{0});
    const int weightDecimals = ItemWeightDecimals(unit);
    item["LFCode"] = lib.value("LFCode", int64_t{0});
    item["Name"] = lib.value("Name", std::string());
    if (settings.isShowRecomdays && !settings.IsSriLanka()) item["Recomdays"] = lib.value("Recomdays", int64_t{0});
    item["Code"] = lib.value("Code", std::string());
    item["UnitPrice"] = Exact(lib.value("UnitPrice", Ordered(0)), PriceDecimals(settings.position));
    item["WeightUnit"] = unit;
    item["QtyUnit"] = lib.value("QtyUnit", int64_t{0});
    item["Tare"] = Exact(lib.value("Tare", Ordered(0)), weightDecimals);
    if (settings.isShowIce) item["Ice"] = Exact(lib.value("Ice", Ordered(0)), 1);
    item["PackageWeight"] = Exact(lib.value("PackageWeight", Ordered(0)), weightDecimals);
    for (const char* key : {"PackageType", "Tolerance", "Deptment", "BarCode"}) item[key] = lib.value(key, int64_t{0});
    item["IsLock"] = lib.value("IsLock", false);
    for (const char* key : {"ShlefTime", "Message1", "Message2", "MultiLabel", "Rebate", "HotKey"})
        item[key] = lib.value(key, int64_t{0});
    return item;
}

bool ScaleSession::WriteItems(std::span<const Ordered> items) {
    Ordered block = Ordered::array();
    for (std::size_t i = 0; i < items.size() && i < 4; ++i) block.push_back(items[i]);
    return Attempt([&](kaltodrv::Scale& s) { s.itemsPush(block.dump()); });
}

bool ScaleSession::PullItems(const RecordSink& each) {
    return Attempt([&](kaltodrv::Scale& s) {
        s.itemsPull([&](const char* json, int32_t, int32_t) {
            each(ItemFromLibraryJson(Ordered::parse(json), settings));
            return true;
        });
    });
}

bool ScaleSession::ClearItems() {
    return Attempt([](kaltodrv::Scale& s) { s.itemsClear(); });
}

// The library tells a refusal of a full item memory apart (KALTO_ERR_MEMORY_FULL).
bool ScaleSession::ItemMemoryFull() const { return lastCode == KALTO_ERR_MEMORY_FULL; }

}  // namespace kalto::cli
