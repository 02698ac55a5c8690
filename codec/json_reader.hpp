#pragma once
// Reading the JSON texts hosts send: a top-level array of objects, one per record.
//
// Parse() takes the host's 8-bit text (system ANSI code page), widens it to UTF-8 and parses
// it. It never throws: a text that is no JSON, a top-level value that is no array, or an
// element that is no object gives a status other than Ok, and the document then holds no
// elements. Texts handed back are narrowed to 8-bit text again.
//
// Members are looked up by exact key, case included; a missing key reads as 0, false or the
// empty text. A text whose object holds the same key twice is refused (RepeatedKey): which of
// the two the host meant is unknown. The conversions:
//
//   read as  | integer       | fraction          | text                 | true/false | null  | array/object
//   ---------+---------------+-------------------+----------------------+------------+-------+-------------
//   Integer  | the value     | nearest, tie even | decimal integer or 0 | 1 / 0      | 0     | 0
//   Number   | the value     | the value         | its number or 0      | 1 / 0      | 0     | 0
//   Truth    | not 0         | not 0             | not empty            | itself     | false | not empty
//   Text     | its JSON text | its JSON text     | the text             | true/false | ""    | its JSON text
//
// - Integer text: an optional '-' and decimal digits, nothing else (no spaces, no '+', no
//   fraction), within 64 bits; anything else reads as 0. Number text: a decimal number in the
//   JSON manner (fraction and exponent allowed, '.' as decimal point whatever the locale); a
//   text that is no such number, or one too large for a double, reads as 0.
// - Integers are 64-bit; the record code takes the low 32 or 8 bits it needs. An unsigned
//   integer above the 64-bit signed range keeps its low 64 bits; a fraction beyond the range
//   is clamped to it.
// - A JSON number too large for a double is no JSON text we accept: Parse() refuses the text.
// - Nor is a text that nests arrays and objects deeper than JsonDepthLimit (codec/json_depth.hpp).
// - Array members: element `index` of the array under `key`; an index at or beyond its length,
//   or a member that is no array, reads as false or 0. HasArray() tells the two cases apart
//   for the records whose rules require the array.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace kalto {

enum class JsonReadStatus : uint8_t { Ok, NotJson, NotAnArray, ElementNotObject, RepeatedKey };

// A view of one object of a parsed document; valid while the document lives. A default one
// is empty: every key is missing.
class JsonObject {
public:
    JsonObject() = default;
    explicit JsonObject(const nlohmann::json* object) : object_(object) {}

    bool Has(std::string_view key) const;
    bool HasArray(std::string_view key) const;

    int64_t GetInteger(std::string_view key) const;
    double GetNumber(std::string_view key) const;
    bool GetTruth(std::string_view key) const;
    std::string GetText(std::string_view key) const;

    double GetArrayNumber(std::string_view key, std::size_t index) const;
    bool GetArrayTruth(std::string_view key, std::size_t index) const;

private:
    const nlohmann::json* Member(std::string_view key) const;
    const nlohmann::json* ArrayElement(std::string_view key, std::size_t index) const;

    const nlohmann::json* object_ = nullptr;
};

class JsonObjectArray {
public:
    JsonObjectArray();
    ~JsonObjectArray();
    JsonObjectArray(JsonObjectArray&&) noexcept;
    JsonObjectArray& operator=(JsonObjectArray&&) noexcept;
    JsonObjectArray(const JsonObjectArray&) = delete;
    JsonObjectArray& operator=(const JsonObjectArray&) = delete;

    JsonReadStatus Parse(std::string_view ansiText);
    // A host's zero-terminated text; a null pointer is NotJson.
    JsonReadStatus Parse(const char* ansiText);

    std::size_t Size() const;
    // Element `index`; an empty object for an index at or beyond Size().
    JsonObject Element(std::size_t index) const;

private:
    std::unique_ptr<nlohmann::json> document_;
};

}  // namespace kalto
