/*
 * Keeps the field limits in compile-time tables, one for each kind of record, and hands them out
 * in two forms: to code as whole spans or as single entries found by key, and to tools as the JSON
 * that LimitsJson builds. Both forms read the same arrays, so a bound changed here changes in
 * both. Small helpers fill one entry and wrappers alter a copy of it, which lets the tables be
 * built without any code at start-up. The arrays have static storage, so the spans and references
 * handed out stay valid for the whole run.
 */
#include "session/field_limits.hpp"

#include <array>
#include <stdexcept>
#include <string>

#include "codec/hotkey_layout.hpp"
#include "codec/plu_wire_layout.hpp"
#include "codec/units.hpp"
#include "records/nutrition.hpp"

namespace kalto {
namespace {

// The values are given by position, so they must follow the member order of FieldLimit; elements
// and lineBreaks are left at their default of 0.
constexpr FieldLimit Whole(std::string_view key, int64_t min, int64_t max, bool required = false) {
    return FieldLimit{key, FieldKind::Integer, min, max, 0, 0, required, FieldUse::Sent};
}
// The minimum is fixed at 0, so no field built this way takes a negative number. decimals stays 0
// for prices, weights and amounts, because theirs depend on a setting or a unit and not on the
// table.
constexpr FieldLimit Steps(std::string_view key, FieldKind kind, int64_t max, int32_t decimals = 0) {
    return FieldLimit{key, kind, 0, max, 0, decimals, false, FieldUse::Sent};
}
constexpr FieldLimit Only(FieldLimit limit, FieldUse use) {
    limit.use = use;
    return limit;
}
// min and max are 0 here but set no bound: for these kinds the length counts, and TableJson leaves
// both out.
constexpr FieldLimit Bytes(std::string_view key, FieldKind kind, std::size_t bytes, bool required = false) {
    return FieldLimit{key, kind, 0, 0, bytes, 0, required, FieldUse::Sent};
}
// min, max and kind then apply to each value of the list, while elements bounds how many there
// are.
constexpr FieldLimit List(FieldLimit limit, std::size_t elements) {
    limit.elements = elements;
    return limit;
}

// The wire record's fields (codec/plu_wire_layout.hpp): 6 BCD digits of PLU number and weights,
// 8 of the price, 2 of the department, the name's bytes, 10 digits of code, a 14-bit ice tare
// beside 10 bits of ice (tenths), single bytes and the sign-magnitude shelf time.
constexpr int64_t MaxItemNumber = 999999;

// Most maxima follow from the room on the wire: 6 digits give 999999, 8 digits 99999999. ShlefTime
// ends at -32767 and not -32768, since a sign bit leaves 15 bits for the number. The keys are
// matched letter by letter, so spellings such as Deptment and ShlefTime are part of the file
// format.
constexpr std::array Items = {
    Whole("LFCode", 1, MaxItemNumber, true),
    Bytes("Name", FieldKind::Text, pluwire::NameSize, true),
    Only(Whole("Recomdays", INT32_MIN, INT32_MAX), FieldUse::ReadOnly),
    Bytes("Code", FieldKind::Code, pluwire::CodeDigits),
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

// A message's number is the frame's 16-bit argument; its text one image (codec/message_image.hpp).
constexpr int64_t MaxMessageNumber = 65535;

// Bytes has no parameter for line breaks, so that second bound is set on the finished entry.
constexpr FieldLimit MessageText() {
    FieldLimit text = Bytes("MsgText", FieldKind::Message, MessageReadableBytes, true);
    text.lineBreaks = MessageMaxLineBreaks;
    return text;
}

constexpr std::array Messages = {
    Whole("Number", 1, MaxMessageNumber, true),
    MessageText(),
};

// A wire entry of the nutrition table: the name's bytes and a unit byte
// (codec/nutrition_wire_layout.hpp).
constexpr std::array Nutrients = {
    Bytes("Name", FieldKind::Text, nutritionwire::NameSize),
    Whole("iUnit", 0, 255),
};

// A wire record of an item's nutrition: the item number's 6 digits, the title's bytes, and per
// nutrient a percentage word whose top bit is the print flag (so 32767 hundredths) and a value
// word.
constexpr int32_t PercentDecimals = 2;
// No flag takes a bit of this word, so all 16 bits count: with two decimals the largest value is
// 655.35.
constexpr int64_t MaxValueSteps = 65535;

// The percentage's 32767 steps at two decimals allow up to 327.67.
constexpr std::array Nutrition = {
    Whole("LFCode", 1, MaxItemNumber, true),
    Bytes("GroupTitle", FieldKind::Text, nutritionwire::TitleSize),
    List(FieldLimit{"isPrint", FieldKind::Truth, 0, 1, 0, 0, false, FieldUse::Sent}, nutritionwire::NutrientCount),
    List(Steps("percent", FieldKind::Decimal, nutritionwire::PrintFlag - 1, PercentDecimals), nutritionwire::NutrientCount),
    List(Steps("value", FieldKind::Amount, MaxValueSteps), nutritionwire::NutrientCount),
};

// Returns a reference into the table, not a copy, so the table must outlive the caller's use of
// it. kind serves only the error text.
const FieldLimit& Find(std::span<const FieldLimit> table, std::string_view kind, std::string_view key) {
    for (const FieldLimit& limit : table) {
        if (limit.key == key) return limit;
    }
    throw std::out_of_range("no " + std::string(kind) + " field " + std::string(key));
}

// These names are what tools read in the published JSON, so changing one changes that format. The
// switch has no default, which lets a compiler warn when a new kind is not handled; the last
// return covers a value outside the enumeration.
const char* KindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::Integer: return "integer";
        case FieldKind::Text: return "text";
        case FieldKind::Code: return "code";
        case FieldKind::Price: return "price";
        case FieldKind::Weight: return "weight";
        case FieldKind::Decimal: return "decimal";
        case FieldKind::Truth: return "truth";
        case FieldKind::Message: return "message";
        case FieldKind::Amount: return "amount";
    }
    return "integer";
}

// ordered_json keeps members in the order they are added, so the output follows the table and the
// assignments below.
nlohmann::ordered_json TableJson(std::span<const FieldLimit> table) {
    nlohmann::ordered_json fields = nlohmann::ordered_json::array();
    for (const FieldLimit& f : table) {
        nlohmann::ordered_json j;
        j["key"] = f.key;
        j["kind"] = KindName(f.kind);
        // A field shows either a byte length or a range; a truth value shows neither.
        if (f.kind == FieldKind::Text || f.kind == FieldKind::Code || f.kind == FieldKind::Message) {
            j["bytes"] = f.bytes;
        } else if (f.kind != FieldKind::Truth) {
            j["min"] = f.min;
            j["max"] = f.max;
        }
        if (f.kind == FieldKind::Message) j["lineBreaks"] = f.lineBreaks;
        if (f.kind == FieldKind::Decimal) j["decimals"] = f.decimals;
        // Members at their usual value are left out: without elements the field is a single value,
        // without required it is optional, without use it is sent.
        if (f.elements > 0) j["elements"] = f.elements;
        if (f.required) j["required"] = true;
        if (f.use == FieldUse::ReadOnly) j["use"] = "readonly";
        if (f.use == FieldUse::ZeroOnly) j["use"] = "zeroonly";
        fields.push_back(std::move(j));
    }
    return fields;
}

}  // namespace

std::span<const FieldLimit> ItemLimits() { return Items; }
// A wrong key still compiles and throws only when the call runs: "ShelfTime" would throw, because
// the table spells it ShlefTime.
const FieldLimit& ItemLimit(std::string_view key) { return Find(Items, "item", key); }
std::span<const FieldLimit> HotkeyLimits() { return Hotkeys; }
const FieldLimit& HotkeyLimit(std::string_view key) { return Find(Hotkeys, "hotkey", key); }
std::span<const FieldLimit> MessageLimits() { return Messages; }
const FieldLimit& MessageLimit(std::string_view key) { return Find(Messages, "message", key); }
std::span<const FieldLimit> NutrientLimits() { return Nutrients; }
const FieldLimit& NutrientLimit(std::string_view key) { return Find(Nutrients, "nutrient", key); }
std::span<const FieldLimit> NutritionLimits() { return Nutrition; }
const FieldLimit& NutritionLimit(std::string_view key) { return Find(Nutrition, "nutrition", key); }

int32_t NutrientValueDecimals(uint8_t unitCode) {
    int32_t decimals = 0;
    // Counts how often the factor divides by ten: 100 goes to 10 and then 1, which gives 2. This
    // holds only for powers of ten; a factor of 1 gives 0.
    for (int32_t f = NutritionUnitFactor(unitCode); f > 1; f /= 10) ++decimals;
    return decimals;
}

int32_t WeightDecimals(int32_t weightUnit) {
    int32_t decimals = 0;
    // A divisor of 1000 passes through 100 and 10 to 1, giving 3 decimals; a divisor of 1 never
    // enters the loop.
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
    limits["messages"] = TableJson(Messages);
    limits["messageTextBytesWithSecondTable"] = MessageTextBytesWithSecondTable;
    limits["messageLineBreaksForSecondTable"] = MessageLineBreaksForSecondTable;
    limits["nutrients"] = TableJson(Nutrients);
    limits["nutrientsPerTable"] = NutrientsPerTable;
    limits["nutrition"] = TableJson(Nutrition);
    nlohmann::ordered_json decimals = nlohmann::ordered_json::array();
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int unit = 0; unit <= UINT8_MAX; ++unit) {
        const int32_t d = NutrientValueDecimals(static_cast<uint8_t>(unit));
        if (d == 0) continue;
        nlohmann::ordered_json entry;
        entry["iUnit"] = unit;
        entry["decimals"] = d;
        decimals.push_back(std::move(entry));
    }
    limits["nutrientValueDecimals"] = std::move(decimals);
    return limits;
}

}  // namespace kalto
