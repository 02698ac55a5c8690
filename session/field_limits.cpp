#include "session/field_limits.hpp"

#include <array>
#include <stdexcept>
#include <string>

#include "codec/hotkey_layout.hpp"
#include "codec/plu_wire_layout.hpp"
#include "codec/units.hpp"

namespace kalto {
namespace {

constexpr FieldLimit Whole(std::string_view key, int64_t min, int64_t max, bool required = false) {
    return FieldLimit{key, FieldKind::Integer, min, max, 0, 0, required, FieldUse::Sent};
}
constexpr FieldLimit Steps(std::string_view key, FieldKind kind, int64_t max, int32_t decimals = 0) {
    return FieldLimit{key, kind, 0, max, 0, decimals, false, FieldUse::Sent};
}
constexpr FieldLimit Only(FieldLimit limit, FieldUse use) {
    limit.use = use;
    return limit;
}

// The wire record's fields (codec/plu_wire_layout.hpp): 6 BCD digits of PLU number and weights,
// 8 of the price, 2 of the department, the name's bytes, 10 digits of code, a 14-bit ice tare
// beside 10 bits of ice (tenths), single bytes and the sign-magnitude shelf time.
constexpr int64_t MaxItemNumber = 999999;

constexpr std::array Items = {
    Whole("LFCode", 1, MaxItemNumber, true),
    FieldLimit{"Name", FieldKind::Text, 0, 0, pluwire::NameSize, 0, true, FieldUse::Sent},
    Only(Whole("Recomdays", INT32_MIN, INT32_MAX), FieldUse::ReadOnly),
    FieldLimit{"Code", FieldKind::Code, 0, 0, pluwire::CodeDigits, 0, false, FieldUse::Sent},
    Steps("UnitPrice", FieldKind::Price, 99999999),
    Whole("WeightUnit", 0, UnitCount - 1),
    Whole("QtyUnit", 0, 15),
    Steps("Tare", FieldKind::Weight, 999999),
    Only(Steps("Ice", FieldKind::Decimal, 1023, 1), FieldUse::ZeroOnly),
    Steps("PackageWeight", FieldKind::Weight, 999999),
    Whole("PackageType", 0, 4),
    Whole("Tolerance", 0, 15),
    Whole("Deptment", 0, 99),
    Whole("BarCode", 0, 127),
    FieldLimit{"IsLock", FieldKind::Truth, 0, 1, 0, 0, false, FieldUse::Sent},
    Whole("ShlefTime", -32767, 32767),
    Whole("Message1", 0, 65535),
    Whole("Message2", 0, 255),
    Whole("MultiLabel", 0, 255),
    Whole("Rebate", -128, 127),
    Only(Whole("HotKey", 0, 252), FieldUse::ReadOnly),
    Only(Whole("Reserved", INT32_MIN, INT32_MAX), FieldUse::ZeroOnly),
    Only(Whole("Reserved1", INT32_MIN, INT32_MAX), FieldUse::ZeroOnly),
    Only(Whole("Reserved2", INT32_MIN, INT32_MAX), FieldUse::ZeroOnly),
    Only(Whole("Account", INT32_MIN, INT32_MAX), FieldUse::ZeroOnly),
};

// Three pages of keys (codec/hotkey_layout.hpp), each key holding an item number.
constexpr std::array Hotkeys = {
    Whole("Key", 1, static_cast<int64_t>(hotkeywire::KeysPerPage) * hotkeywire::PagesKept, true),
    Whole("PLU", 0, MaxItemNumber, true),
};

const FieldLimit& Find(std::span<const FieldLimit> table, std::string_view kind, std::string_view key) {
    for (const FieldLimit& limit : table) {
        if (limit.key == key) return limit;
    }
    throw std::out_of_range("no " + std::string(kind) + " field " + std::string(key));
}

const char* KindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::Integer: return "integer";
        case FieldKind::Text: return "text";
        case FieldKind::Code: return "code";
        case FieldKind::Price: return "price";
        case FieldKind::Weight: return "weight";
        case FieldKind::Decimal: return "decimal";
        case FieldKind::Truth: return "truth";
    }
    return "integer";
}

nlohmann::ordered_json TableJson(std::span<const FieldLimit> table) {
    nlohmann::ordered_json fields = nlohmann::ordered_json::array();
    for (const FieldLimit& f : table) {
        nlohmann::ordered_json j;
        j["key"] = f.key;
        j["kind"] = KindName(f.kind);
        if (f.kind == FieldKind::Text || f.kind == FieldKind::Code) {
            j["bytes"] = f.bytes;
        } else if (f.kind != FieldKind::Truth) {
            j["min"] = f.min;
            j["max"] = f.max;
        }
        if (f.kind == FieldKind::Decimal) j["decimals"] = f.decimals;
        if (f.required) j["required"] = true;
        if (f.use == FieldUse::ReadOnly) j["use"] = "readonly";
        if (f.use == FieldUse::ZeroOnly) j["use"] = "zeroonly";
        fields.push_back(std::move(j));
    }
    return fields;
}

}  // namespace

std::span<const FieldLimit> ItemLimits() { return Items; }
const FieldLimit& ItemLimit(std::string_view key) { return Find(Items, "item", key); }
std::span<const FieldLimit> HotkeyLimits() { return Hotkeys; }
const FieldLimit& HotkeyLimit(std::string_view key) { return Find(Hotkeys, "hotkey", key); }

int32_t WeightDecimals(int32_t weightUnit) {
    int32_t decimals = 0;
    for (int32_t d = UnitDivisorOr(weightUnit, 1); d > 1; d /= 10) ++decimals;
    return decimals;
}

int32_t PriceDecimals(int32_t position) { return position < 0 ? 0 : position; }

nlohmann::ordered_json LimitsJson() {
    nlohmann::ordered_json limits;
    limits["items"] = TableJson(Items);
    limits["hotkeys"] = TableJson(Hotkeys);
    limits["itemNameBytesWithRecomdays"] = ItemNameBytesWithRecomdays;
    limits["itemMessage1MaxWithMessage2"] = ItemMessage1MaxWithMessage2;
    return limits;
}

}  // namespace kalto
