/*
 * Converts items between JSON and the scale's PLU records. ReadItems parses the array and has
 * ReadItem check each object, fill a PluRecord and pack it into an ItemWire; WriteItem turns an
 * uploaded record into JSON under the same field names. The settings must be the ones in effect
 * for the scale, since the price decimals, the name length, the message ranges and the ice field
 * depend on them.
 */
#include "session/shape_items.hpp"

#include <string>

#include "codec/plu_wire_layout.hpp"
#include "codec/units.hpp"
#include "records/plu_record.hpp"

namespace kalto {
namespace {

constexpr int64_t MaxItemNumber = 999999;
constexpr std::size_t NameChars = pluwire::NameSize;
constexpr std::size_t NameCharsWithRecomdays = 34;
constexpr std::size_t CodeDigitsMax = pluwire::CodeDigits;
// Limits count steps of the last decimal, not whole units: with two decimals the highest price is
// 999999.99, and with three decimals the highest weight is 999.999.
constexpr int64_t MaxPriceSteps = 99999999;
constexpr int64_t MaxWeightSteps = 999999;
constexpr int64_t MaxShelfTime = 32767;
constexpr int64_t MaxHotKey = 252;
constexpr uint8_t EmptySlotByte = 0xFF;
constexpr uint8_t QtyUnitShift = 4;

int32_t UnitDecimals(int32_t unit) {
    int32_t decimals = 0;
    // Counts the divisions by ten until 1 is left, so the divisors must be powers of ten: 1000
    // gives 3 decimals, 1 gives none.
    for (int32_t d = UnitDivisorOr(unit, 1); d > 1; d /= 10) ++decimals;
    return decimals;
}

std::string CodeText(const FieldReader& r, const nlohmann::json& object) {
    const auto it = object.find("Code");
    // The code may be a JSON integer as well as a text. Ten digits do not fit an int32_t, hence
    // the 64 bits, and 0 stands for no code.
    if (it != object.end() && it->is_number_integer()) {
        const int64_t n = r.Integer("Code", 0, 9999999999LL);
        return n == 0 ? std::string() : std::to_string(n);
    }
    std::string code = r.Text("Code", CodeDigitsMax, ScaleCodePage::Latin1);
    if (code.find_first_not_of("0123456789") != std::string::npos) r.Fail("Code", "only digits: \"" + code + "\"");
    // This also refuses the text "0", though the number 0 is taken above as no code.
    if (!code.empty() && code[0] == '0') r.Fail("Code", "a leading zero is not kept by the scale: \"" + code + "\"");
    return code;
}

ItemWire ReadItem(const nlohmann::json& object, std::size_t index, const Settings& settings, ScaleCodePage page,
                  int32_t& number) {
    const FieldReader r(object, "item " + std::to_string(index + 1),
                        {"LFCode", "Name", "Code", "UnitPrice", "WeightUnit", "QtyUnit", "Tare", "PackageWeight",
                         "PackageType", "Tolerance", "Deptment", "BarCode", "IsLock", "ShlefTime", "Message1",
                         "Message2", "MultiLabel", "Rebate", "HotKey", "Ice", "Recomdays", "Reserved", "Reserved1",
                         "Reserved2", "Account"});
    PluRecord rec{};
    rec.LFCode = static_cast<int32_t>(r.Integer("LFCode", 1, MaxItemNumber, 0, true));
    number = rec.LFCode;
    // With isShowRecomdays on the name has a limit of its own, 34 characters.
    const std::size_t nameChars = settings.isShowRecomdays ? NameCharsWithRecomdays : NameChars;
    const std::string name = r.Text("Name", nameChars, page, true);
    // The cast is needed because a signed char holding this byte would compare as -1, not 255. The
    // character in the message is the byte FF in both cp1252 and latin1.
    if (static_cast<uint8_t>(name[0]) == EmptySlotByte) r.Fail("Name", "must not start with \xC3\xBF (it marks an empty slot)");
    const std::string code = CodeText(r, object);
    const std::string priceUnit = "currency units, " + std::to_string(settings.position) + " decimals";
    rec.UnitPrice = static_cast<int32_t>(r.Steps("UnitPrice", settings.position, 0, MaxPriceSteps, priceUnit.c_str()));
    rec.WeightUnit = static_cast<int32_t>(r.Integer("WeightUnit", 0, UnitCount - 1));
    const auto qtyUnit = static_cast<uint8_t>(r.Integer("QtyUnit", 0, 15));
    // The unit has to be read before the weights, since it decides how many decimals they may
    // have.
    const int32_t decimals = UnitDecimals(rec.WeightUnit);
    const std::string weightUnit = "weight unit " + std::to_string(rec.WeightUnit) + ", " + std::to_string(decimals) + " decimals";
    const int64_t tare = r.Steps("Tare", decimals, 0, MaxWeightSteps, weightUnit.c_str());
    const int64_t packageWeight = r.Steps("PackageWeight", decimals, 0, MaxWeightSteps, weightUnit.c_str());
    if (settings.isShowIce) {
        // The download cannot write the scale's ice layout of the tare field.
        if (tare != 0) r.Fail("Tare", "must be 0 with [Function] isShowIce on");
        // The range of 0 to 0 lets the field be present, but only with the value zero.
        if (r.Steps("Ice", 1, 0, 0, "tenths") != 0) r.Fail("Ice", "must be 0");
    } else if (r.Has("Ice")) {
        r.Fail("Ice", "only with [Function] isShowIce on");
    }
    // A double, so that the steps divide without truncation: with a divisor of 1000, 250 steps
    // become 0.25.
    const double divisor = UnitDivisorOr(rec.WeightUnit, 1);
    rec.Tare = static_cast<double>(tare) / divisor;
    rec.PackageWeight = static_cast<double>(packageWeight) / divisor;
    rec.PackageType = static_cast<int32_t>(r.Integer("PackageType", 0, 4));
    rec.Tolerance = static_cast<int32_t>(r.Integer("Tolerance", 0, 15));
    rec.Deptment = static_cast<int32_t>(r.Integer("Deptment", 0, 99));
    // A bar code up to 127 stays within the low seven bits; the lock state is joined to it in the
    // same field.
    rec.BarCode = static_cast<int32_t>(r.Integer("BarCode", 0, 127)) | (r.Truth("IsLock") ? pluwire::LockBit : 0);
    rec.ShlefTime = static_cast<int32_t>(r.Integer("ShlefTime", -MaxShelfTime, MaxShelfTime));
    // The ranges of the two messages change together: with useMessage2 on each takes one byte,
    // otherwise Message1 takes 16 bits and Message2 must be 0.
    rec.Message1 = static_cast<int32_t>(r.Integer("Message1", 0, settings.useMessage2 ? 255 : 65535));
    rec.Message2 = static_cast<uint8_t>(r.Integer("Message2", 0, settings.useMessage2 ? 255 : 0));
    rec.MultiLabel = static_cast<uint8_t>(r.Integer("MultiLabel", 0, 255));
    rec.Rebate = static_cast<int8_t>(r.Integer("Rebate", -128, 127));
    (void)r.Integer("HotKey", 0, MaxHotKey);  // read only: keys come from the hotkey pages
    (void)r.Integer("Recomdays", INT32_MIN, INT32_MAX);
    // These names are accepted with the value 0 only, and nothing of them goes into the record.
    for (const char* zero : {"Reserved", "Reserved1", "Reserved2", "Account"}) (void)r.Integer(zero, 0, 0);

    // The packer reads 36 bytes of the name buffer and stops the code at its zero.
    char nameBuffer[NameChars + 1] = {};
    char codeBuffer[CodeDigitsMax + 1] = {};
    // copy adds no terminator; the zeroed buffers, one byte longer than the limit, supply it.
    name.copy(nameBuffer, NameChars);
    code.copy(codeBuffer, CodeDigitsMax);
    rec.Name = nameBuffer;
    rec.Code = codeBuffer;
    ItemWire wire{};
    PackPluRecord(rec, settings, wire);
    // Joined after the packing, which writes the rest of this byte. The shift puts the unit into
    // the high four bits, so 3 adds 0x30, and its limit of 15 keeps it inside the byte.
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
    out.Number("UnitPrice", p.UnitPrice);
    out.Integer("WeightUnit", p.WeightUnit);
    out.Integer("QtyUnit", p.QtyUnit);
    out.Number("Tare", p.Tare);
    // ReadItem refuses Ice while isShowIce is off, so it is written only with the setting on.
    if (settings.isShowIce) out.Number("Ice", p.Ice);
    out.Number("PackageWeight", p.PackageWeight);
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
