#pragma once
// What each field of an item, a hotkey, a message, a nutrient of the nutrition table and an
// item's nutrition (docs/FILES.md) may hold: one table per kind, read by the library's check of
// a push (shape_items.cpp, handle_hotkeys.cpp, handle_messages.cpp, handle_nutrition.cpp) and
// published to the tools in kaltoOptionsInfo's text (member "limits", LimitsJson), so that a
// tool checks a file against the same numbers before it opens a scale.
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

#include "codec/message_image.hpp"
#include "codec/nutrition_wire_layout.hpp"

namespace kalto {

enum class FieldKind : uint8_t {
    Integer,  // a whole number in min..max
    Text,     // at most `bytes` bytes in the scale's code page
    Code,     // decimal digits, at most `bytes`, no leading zero
    Price,    // [Decimal] Position decimals, min..max in steps
    Weight,   // the decimals of the item's weight unit, min..max in steps
    Decimal,  // `decimals` decimals, min..max in steps
    Truth,    // true or false
    Message,  // lines of text: at most `bytes` bytes as the scale reads them back (a line break
              // counts two, the blanks after the last other byte none) and `lineBreaks` breaks;
              // fewer bytes from MessageLineBreaksForSecondTable breaks on
    Amount,   // a nutrient's value: the decimals of its unit (NutrientValueDecimals), min..max in steps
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
    bool required = false;  // present; a Text or Code also not empty, a Message may be
    FieldUse use = FieldUse::Sent;
    std::size_t elements = 0;    // a list of at most this many values, each as the kind says; 0: one value
    std::size_t lineBreaks = 0;  // Message
};

// Every field of an item, in the order of docs/FILES.md.
std::span<const FieldLimit> ItemLimits();
// The item field named key; throws std::out_of_range for a name the table does not hold.
const FieldLimit& ItemLimit(std::string_view key);
// The fields of a hotkey: Key (1 to 252) and PLU (0 leaves the key empty).
std::span<const FieldLimit> HotkeyLimits();
const FieldLimit& HotkeyLimit(std::string_view key);

// The fields of a message: Number (the frame's 16-bit argument) and MsgText (one image).
std::span<const FieldLimit> MessageLimits();
const FieldLimit& MessageLimit(std::string_view key);
// The fields of a nutrient of the nutrition table: Name and iUnit.
std::span<const FieldLimit> NutrientLimits();
const FieldLimit& NutrientLimit(std::string_view key);
// The fields of an item's nutrition: LFCode, GroupTitle and the lists isPrint, percent, value.
std::span<const FieldLimit> NutritionLimits();
const FieldLimit& NutritionLimit(std::string_view key);

// The name's bytes with [Function] isShowRecomdays on.
inline constexpr std::size_t ItemNameBytesWithRecomdays = 34;
// Message1's largest value with [Default] Use Message2 on (one byte; Message2 takes the other).
inline constexpr int64_t ItemMessage1MaxWithMessage2 = 255;

// A message text's bytes once it has MessageLineBreaksForSecondTable line breaks or more.
inline constexpr std::size_t MessageTextBytesWithSecondTable = MessageBytesWithSecondTable;
// The nutrients a nutrition table holds.
inline constexpr std::size_t NutrientsPerTable = nutritionwire::NutrientCount;

// The decimals of a nutrient's values with its unit code (the scale multiplies by 10 for codes
// 2 and 3, by 100 for code 4).
int32_t NutrientValueDecimals(uint8_t unitCode);

// The decimals of a weight in the item's weight unit (3 for kg, 1 for 100 g steps, 0 for units
// counted whole), and of a price with [Decimal] Position (a negative Position counts whole steps).
int32_t WeightDecimals(int32_t weightUnit);
int32_t PriceDecimals(int32_t position);

// The tables as the info text shows them:
//   {"items": [{"key": "LFCode", "kind": "integer", "min": 1, "max": 999999, "required": true}, ...],
//    "hotkeys": [{"key": "Key", ...}, {"key": "PLU", ...}],
//    "itemNameBytesWithRecomdays": 34, "itemMessage1MaxWithMessage2": 255,
//    "messages": [{"key": "Number", ...}, {"key": "MsgText", "kind": "message", "bytes": 246,
//                 "lineBreaks": 15, "required": true}],
//    "messageTextBytesWithSecondTable": 241, "messageLineBreaksForSecondTable": 7,
//    "nutrients": [{"key": "Name", ...}, {"key": "iUnit", ...}], "nutrientsPerTable": 12,
//    "nutrition": [{"key": "LFCode", ...}, ..., {"key": "value", "kind": "amount", "min": 0,
//                  "max": 65535, "elements": 12}],
//    "nutrientValueDecimals": [{"iUnit": 2, "decimals": 1}, ...]}
// kind: integer, text, code, price, weight, decimal, truth, message, amount; "bytes" for texts,
// codes and messages, "lineBreaks" for messages, "decimals" for decimals, "elements" for lists,
// "use": "readonly" or "zeroonly" where the field is not sent. nutrientValueDecimals lists the
// unit codes whose values have decimals; every other code has none.
nlohmann::ordered_json LimitsJson();

}  // namespace kalto
