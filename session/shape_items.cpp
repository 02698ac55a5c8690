#include "session/shape_items.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "codec/plu_wire_layout.hpp"
#include "codec/units.hpp"
#include "records/plu_record.hpp"
#include "session/field_limits.hpp"

namespace kalto {
namespace {

constexpr uint8_t EmptySlotByte = 0xFF;
constexpr uint8_t QtyUnitShift = 4;

// A whole number within the table's limits; a field with no room on the wire takes only 0.
int64_t Whole(const FieldReader& r, std::string_view key, int64_t max = -1) {
    const FieldLimit& f = ItemLimit(key);
    if (f.use == FieldUse::ZeroOnly) return r.Integer(key, 0, 0);
    return r.Integer(key, f.min, max >= 0 ? max : f.max, 0, f.required);
}

int64_t Steps(const FieldReader& r, std::string_view key, int32_t decimals, const char* unitText) {
    const FieldLimit& f = ItemLimit(key);
    return r.Steps(key, decimals, f.min, f.use == FieldUse::ZeroOnly ? 0 : f.max, unitText);
}

// The largest number of `digits` decimal digits.
int64_t AllNines(std::size_t digits) {
    int64_t n = 0;
    for (std::size_t i = 0; i < digits; ++i) n = n * 10 + 9;
    return n;
}

std::string CodeText(const FieldReader& r, const nlohmann::json& object) {
    const std::size_t digits = ItemLimit("Code").bytes;
    const auto it = object.find("Code");
    if (it != object.end() && it->is_number_integer()) {
        const int64_t n = r.Integer("Code", 0, AllNines(digits));
        return n == 0 ? std::string() : std::to_string(n);
    }
    std::string code = r.Text("Code", digits, ScaleCodePage::Latin1);
    if (code.find_first_not_of("0123456789") != std::string::npos) r.Fail("Code", "only digits: \"" + code + "\"");
    if (!code.empty() && code[0] == '0') r.Fail("Code", "a leading zero is not kept by the scale: \"" + code + "\"");
    return code;
}

ItemWire ReadItem(const nlohmann::json& object, std::size_t index, const Settings& settings, ScaleCodePage page,
                  int32_t& number) {
    static const std::vector<std::string_view> known = [] {
        std::vector<std::string_view> keys;
        for (const FieldLimit& f : ItemLimits()) keys.push_back(f.key);
        return keys;
    }();
    const FieldReader r(object, "item " + std::to_string(index + 1), known);
    PluRecord rec{};
    rec.LFCode = static_cast<int32_t>(Whole(r, "LFCode"));
    number = rec.LFCode;
    const std::size_t nameChars = settings.isShowRecomdays ? ItemNameBytesWithRecomdays : ItemLimit("Name").bytes;
    const std::string name = r.Text("Name", nameChars, page, ItemLimit("Name").required);
    if (static_cast<uint8_t>(name[0]) == EmptySlotByte)
        r.Fail("Name", "must not start with \xC3\xBF (it marks an empty slot)");
    const std::string code = CodeText(r, object);
    const std::string priceUnit = "currency units, " + std::to_string(settings.position) + " decimals";
    rec.UnitPrice = static_cast<int32_t>(Steps(r, "UnitPrice", settings.position, priceUnit.c_str()));
    rec.WeightUnit = static_cast<int32_t>(Whole(r, "WeightUnit"));
    const auto qtyUnit = static_cast<uint8_t>(Whole(r, "QtyUnit"));
    const int32_t decimals = WeightDecimals(rec.WeightUnit);
    const std::string weightUnit = "weight unit " + std::to_string(rec.WeightUnit) + ", " + std::to_string(decimals) +
                                   " decimals";
    const int64_t tare = Steps(r, "Tare", decimals, weightUnit.c_str());
    const int64_t packageWeight = Steps(r, "PackageWeight", decimals, weightUnit.c_str());
    if (settings.isShowIce) {
        // The download cannot write the scale's ice layout of the tare field.
        if (tare != 0) r.Fail("Tare", "must be 0 with [Function] isShowIce on");
        if (Steps(r, "Ice", ItemLimit("Ice").decimals, "tenths") != 0) r.Fail("Ice", "must be 0");
    } else if (r.Has("Ice")) {
        r.Fail("Ice", "only with [Function] isShowIce on");
    }
    const double divisor = UnitDivisorOr(rec.WeightUnit, 1);
    rec.Tare = static_cast<double>(tare) / divisor;
    rec.PackageWeight = static_cast<double>(packageWeight) / divisor;
    rec.PackageType = static_cast<int32_t>(Whole(r, "PackageType"));
    rec.Tolerance = static_cast<int32_t>(Whole(r, "Tolerance"));
    rec.Deptment = static_cast<int32_t>(Whole(r, "Deptment"));
    rec.BarCode = static_cast<int32_t>(Whole(r, "BarCode")) | (r.Truth("IsLock") ? pluwire::LockBit : 0);
    rec.ShlefTime = static_cast<int32_t>(Whole(r, "ShlefTime"));
    rec.Message1 = static_cast<int32_t>(Whole(r, "Message1", settings.useMessage2 ? ItemMessage1MaxWithMessage2 : -1));
    rec.Message2 = static_cast<uint8_t>(Whole(r, "Message2", settings.useMessage2 ? -1 : 0));
    rec.MultiLabel = static_cast<uint8_t>(Whole(r, "MultiLabel"));
    rec.Rebate = static_cast<int8_t>(Whole(r, "Rebate"));
    (void)Whole(r, "HotKey");  // read only: keys come from the hotkey pages
    (void)Whole(r, "Recomdays");
    for (const char* zero : {"Reserved", "Reserved1", "Reserved2", "Account"}) (void)Whole(r, zero);

    // The packer reads 36 bytes of the name buffer and stops the code at its zero.
    char nameBuffer[pluwire::NameSize + 1] = {};
    char codeBuffer[pluwire::CodeDigits + 1] = {};
    name.copy(nameBuffer, pluwire::NameSize);
    code.copy(codeBuffer, pluwire::CodeDigits);
    rec.Name = nameBuffer;
    rec.Code = codeBuffer;
    ItemWire wire{};
    PackPluRecord(rec, settings, wire);
    wire[pluwire::UnitOffset] = static_cast<uint8_t>(wire[pluwire::UnitOffset] | (qtyUnit << QtyUnitShift));
    return wire;
}

}  // namespace

std::vector<ItemWire> ReadItems(const char* json, const Settings& settings, ScaleCodePage page) {
    const std::vector<nlohmann::json> records = ParseRecordArray(json, "items");
    // Comes after the parse, so a malformed text is reported first; an empty array is refused here
    // as well.
    if (settings.IsSriLanka()) {
        throw ShapeError("items cannot be pushed with [Language] Code SRI LANKA (the scale divides the name field)");
    }
    std::vector<ItemWire> out;
    out.reserve(records.size());
    UniqueKeys numbers("items", "LFCode");
    for (std::size_t i = 0; i < records.size(); ++i) {
        int32_t number = 0;
        // The item's number comes back through the last argument, for the check of the keys on the
        // next line.
        out.push_back(ReadItem(records[i], i, settings, page, number));
        numbers.Add(number, i);
    }
    return out;
}

ItemWire BlankItem(const Settings& settings) {
    ItemWire wire{};
    // Goes through the same packer as a real item, so a blank one follows the layout these
    // settings give.
    PackPluRecord(PluRecord{}, settings, wire);
    return wire;
}

void WriteItem(const UploadedPlu& p, const Settings& settings, ScaleCodePage page, RecordWriter& out) {
    out.Begin();
    out.Integer("LFCode", p.LFCode);
    out.ScaleText("Name", p.Name, page);
    if (settings.isShowRecomdays) out.Integer("Recomdays", p.Recomdays);
    out.Utf8Text("Code", p.Code);
    out.Decimal("UnitPrice", p.UnitPrice, PriceDecimals(settings.position));
    out.Integer("WeightUnit", p.WeightUnit);
    out.Integer("QtyUnit", p.QtyUnit);
    const int32_t weightDecimals = WeightDecimals(p.WeightUnit);
    out.Decimal("Tare", p.Tare, weightDecimals);
    if (settings.isShowIce) out.Decimal("Ice", p.Ice, ItemLimit("Ice").decimals);
    out.Decimal("PackageWeight", p.PackageWeight, weightDecimals);
    out.Integer("PackageType", p.PackageType);
    out.Integer("Tolerance", p.Tolerance);
    out.Integer("Deptment", p.Deptment);
    out.Integer("BarCode", p.BarCode);
    out.Truth("IsLock", p.IsLock);
    out.Integer("ShlefTime", p.ShlefTime);
    out.Integer("Message1", p.Message1);
    out.Integer("Message2", p.Message2);
    out.Integer("MultiLabel", p.MultiLabel);
    out.Integer("Rebate", p.Rebate);
    out.Integer("HotKey", p.HotKey);
}

}  // namespace kalto
