// The session's item calls: records of docs/FILES.md to and from the library's PLU records.
//
//   file field            PluRecord / wire
//   UnitPrice (21.90)     UnitPrice in price steps: 21.90 x 10^Position
//   WeightUnit, QtyUnit   WeightUnit = unit + 16 x QtyUnit (the unit byte's two nibbles)
//   Tare, PackageWeight   in the weight unit; the library multiplies by the unit's divisor
//   BarCode, IsLock       BarCode = bar code + 128 when locked (the bar-code byte)
#include <cmath>
#include <cstring>

#include "codec/plu_wire_layout.hpp"
#include "codec/units.hpp"
#include "platform/code_page.hpp"
#include "records/block_read.hpp"
#include "records/plu_download.hpp"
#include "records/plu_json.hpp"
#include "records/plu_upload.hpp"
#include "tools/kalto/decimal_text.hpp"
#include "tools/kalto/record_output.hpp"
#include "tools/kalto/session.hpp"

namespace kalto::cli {
namespace {

constexpr int32_t QtyUnitShift = 4;  // the quantity unit is the unit byte's high nibble

int64_t Steps(const Ordered& item, const char* key, int decimals) {
    const double v = item.value(key, 0.0);
    return std::llround(v * std::pow(10.0, decimals));
}

struct ItemBuffers {
    char name[PluTextBufferSize]{};
    char code[PluTextBufferSize]{};
};

void FillRecord(const Ordered& item, const Settings& settings, ItemBuffers& buffers, PluRecord& r) {
    r = PluRecord{};
    const std::string name = Utf8ToAnsi(item.value("Name", std::string()));
    std::memcpy(buffers.name, name.data(), std::min(name.size(), sizeof buffers.name));
    const std::string code = item.value("Code", std::string());
    std::memcpy(buffers.code, code.data(), std::min(code.size(), sizeof buffers.code - 1));
    r.Name = buffers.name;
    r.Code = buffers.code;
    r.LFCode = item.value("LFCode", int32_t{0});
    r.BarCode = item.value("BarCode", int32_t{0}) + (item.value("IsLock", false) ? pluwire::LockBit : 0);
    r.UnitPrice = static_cast<int32_t>(Steps(item, "UnitPrice", PriceDecimals(settings.position)));
    const int32_t unit = item.value("WeightUnit", int32_t{0});
    const int32_t qtyUnit = item.value("QtyUnit", int32_t{0});
    r.WeightUnit = unit + (qtyUnit << QtyUnitShift);
    // With a quantity unit the byte is no index of the unit table, and the library takes the
    // weights as steps (divisor 1): hand it the steps.
    const bool asSteps = qtyUnit != 0;
    const int decimals = ItemWeightDecimals(unit);
    r.Tare = asSteps ? static_cast<double>(Steps(item, "Tare", decimals)) : item.value("Tare", 0.0);
    r.PackageWeight = asSteps ? static_cast<double>(Steps(item, "PackageWeight", decimals)) : item.value("PackageWeight", 0.0);
    r.Deptment = item.value("Deptment", int32_t{0});
    r.ShlefTime = item.value("ShlefTime", int32_t{0});
    r.PackageType = item.value("PackageType", int32_t{0});
    r.Tolerance = item.value("Tolerance", int32_t{0});
    r.Message1 = item.value("Message1", int32_t{0});
    r.Message2 = static_cast<uint8_t>(item.value("Message2", int32_t{0}));
    r.MultiLabel = static_cast<uint8_t>(item.value("MultiLabel", int32_t{0}));
    r.Rebate = static_cast<int8_t>(item.value("Rebate", int32_t{0}));
}

// A number the library computed as steps / divisor, as the exact decimal it stands for.
Ordered Exact(const Ordered& value, int decimals) {
    const double v = value.is_number() ? value.get<double>() : 0.0;
    const double steps = std::round(v * std::pow(10.0, decimals));
    return ShortestNumber(steps / std::pow(10.0, decimals));
}

}  // namespace

// The library's item JSON (docs/FILES.md order, prices and weights exact, texts UTF-8).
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
    PluRecord cluster[4]{};
    ItemBuffers buffers[4];
    for (std::size_t i = 0; i < items.size() && i < 4; ++i) FillRecord(items[i], fromFile.settings, buffers[i], cluster[i]);
    return TransferPluCluster(link, fromFile.settings, cluster) == 0;
}

bool ScaleSession::PullItems(const RecordSink& each) {
    const int32_t r = UploadPluData(link, fromFile.settings, [&](std::string_view json, int32_t) {
        each(ItemFromLibraryJson(ParseLibraryJson(json), fromFile.settings));
    });
    return r >= 0;
}

bool ScaleSession::ClearItems() { return ClearPluData(link) == 0; }

bool ScaleSession::ItemMemoryFull() {
    constexpr std::size_t LastSlot = (pluwire::RecordsPerBlock - 1) * pluwire::RecordSize;
    if (!RequestBlock(link, pluwire::MaxBlocks - 1, pluwire::PluArea)) return false;
    return link.Payload[LastSlot] != 0xFF;  // 0xFF marks an empty slot
}

}  // namespace kalto::cli
