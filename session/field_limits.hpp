#pragma once
// What each field of an item and of a hotkey (docs/FILES.md) may hold: one table per kind, read
// by the library's check of a push (shape_items.cpp, handle_hotkeys.cpp) and published to the
// tools in kaltoOptionsInfo's text (member "limits", LimitsJson), so that a tool checks a file
// against the same numbers before it opens a scale.
//
// Ranges of prices, weights and decimals are in steps of the field's last decimal (a price of
// 999999.99 with two decimals is 99999999 steps). The layout switches of the settings narrow
// two fields: the name leaves room for the recommended days, Message1 shares its bytes with
// Message2.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

namespace kalto {

enum class FieldKind : uint8_t {
    Integer,  // a whole number in min..max
    Text,     // at most `bytes` bytes in the scale's code page
    Code,     // decimal digits, at most `bytes`, no leading zero
    Price,    // [Decimal] Position decimals, min..max in steps
    Weight,   // the decimals of the item's weight unit, min..max in steps
    Decimal,  // `decimals` decimals, min..max in steps
    Truth,    // true or false
};

enum class FieldUse : uint8_t {
    Sent,      // written to the scale
    ReadOnly,  // accepted (a pulled file holds it), never sent
    ZeroOnly,  // the wire record has no room for it: only 0 is accepted
};

struct FieldLimit {
    std::string_view key;
    FieldKind kind = FieldKind::Integer;
    int64_t min = INT32_MIN;
    int64_t max = INT32_MAX;
    std::size_t bytes = 0;  // Text, Code
    int32_t decimals = 0;   // Decimal
    bool required = false;
    FieldUse use = FieldUse::Sent;
};

// Every field of an item, in the order of docs/FILES.md.
std::span<const FieldLimit> ItemLimits();
// The item field named key; throws std::out_of_range for a name the table does not hold.
const FieldLimit& ItemLimit(std::string_view key);
// The fields of a hotkey: Key (1 to 252) and PLU (0 leaves the key empty).
std::span<const FieldLimit> HotkeyLimits();
const FieldLimit& HotkeyLimit(std::string_view key);

// The name's bytes with [Function] isShowRecomdays on.
inline constexpr std::size_t ItemNameBytesWithRecomdays = 34;
// Message1's largest value with [Default] Use Message2 on (one byte; Message2 takes the other).
inline constexpr int64_t ItemMessage1MaxWithMessage2 = 255;

// The decimals of a weight in the item's weight unit (3 for kg, 1 for 100 g steps, 0 for units
// counted whole), and of a price with [Decimal] Position (a negative Position counts whole steps).
int32_t WeightDecimals(int32_t weightUnit);
int32_t PriceDecimals(int32_t position);

// The tables as the info text shows them:
//   {"items": [{"key": "LFCode", "kind": "integer", "min": 1, "max": 999999, "required": true}, ...],
//    "hotkeys": [{"key": "Key", ...}, {"key": "PLU", ...}],
//    "itemNameBytesWithRecomdays": 34, "itemMessage1MaxWithMessage2": 255}
// kind: integer, text, code, price, weight, decimal, truth; "bytes" for texts and codes,
// "decimals" for decimals, "use": "readonly" or "zeroonly" where the field is not sent.
nlohmann::ordered_json LimitsJson();

}  // namespace kalto
