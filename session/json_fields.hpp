#pragma once
// Reading and writing the handle API's records: UTF-8 JSON objects in the shapes of
// docs/FILES.md. A push checks every record before anything is sent and refuses a value that
// does not fit its field (never rounds, cuts or wraps it); the error names the record and the
// field. Texts are converted between UTF-8 and the scale's code page here.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "codec/scale_code_page.hpp"

namespace kalto {

// A record or value that does not fit: the handle API answers KALTO_ERR_BAD_ARGUMENT with it.
class ShapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The elements of a push's top-level JSON array, each an object. Throws ShapeError for a null
// text, text that is no JSON (or no UTF-8), a top level that is no array or an element that is
// no object.
std::vector<nlohmann::json> ParseRecordArray(const char* json, std::string_view kind);

// One record of a push. Every member must be one the kind knows.
class FieldReader {
public:
    FieldReader(const nlohmann::json& record, std::string place, std::span<const std::string_view> known);
    FieldReader(const nlohmann::json& record, std::string place, std::initializer_list<std::string_view> known)
        : FieldReader(record, std::move(place), std::span<const std::string_view>(known.begin(), known.size())) {}

    bool Has(std::string_view key) const;
    // A whole number (a JSON integer, an integral number, or a string holding one).
    int64_t Integer(std::string_view key, int64_t min, int64_t max, int64_t fallback = 0, bool required = false) const;
    // true/false, or 1/0.
    bool Truth(std::string_view key, bool fallback = false) const;
    // A number with at most `decimals` decimals, as its steps: value x 10^decimals, in min..max.
    int64_t Steps(std::string_view key, int32_t decimals, int64_t min, int64_t max, const char* unitText) const;
    // A text in the scale's code page, at most maxChars characters, no control characters
    // (line breaks allowed with lineBreaks: a lone LF becomes CR LF, a lone CR is refused).
    std::string Text(std::string_view key, std::size_t maxChars, ScaleCodePage page, bool required = false,
                     bool lineBreaks = false) const;
    [[noreturn]] void Fail(std::string_view key, const std::string& what) const;

private:
    const nlohmann::json* Member(std::string_view key) const;
    const nlohmann::json& object;
    std::string where;
};

// The keys of a push's records (item number, key, message number): two records with the same
// key are refused, naming both.
class UniqueKeys {
public:
    UniqueKeys(std::string kindPlural, std::string keyField) : plural(std::move(kindPlural)), field(std::move(keyField)) {}
    void Add(int64_t key, std::size_t index);

private:
    std::string plural;
    std::string field;
    std::map<int64_t, std::size_t> seen;
};

// One record of a pull: a compact UTF-8 JSON object, members in the order added. Numbers in
// their shortest form that reads back as the same value (3, 21.9, 0.015); texts with every
// control character escaped (codec/number_text and codec/json_escape, the formatter and the
// escaper the uploads' house layout uses with its own rules).
class RecordWriter {
public:
    RecordWriter() { Begin(); }
    void Begin();
    void Integer(std::string_view key, int64_t value);
    void Number(std::string_view key, double value);
    // A value of a field with `decimals` decimals, as the decimal of its step on the scale
    // (AppendStepDecimal of codec/number_text: 12.5 for 1250 steps of two decimals, 3 for 300),
    // so that the file a tool writes shows it as it stands.
    void Decimal(std::string_view key, double value, int32_t decimals);
    void Truth(std::string_view key, bool value);
    void Utf8Text(std::string_view key, std::string_view utf8);
    void ScaleText(std::string_view key, std::string_view bytes, ScaleCodePage page);
    // The finished object, zero-terminated; valid until the next Begin().
    const char* Finish();

private:
    void Key(std::string_view key);
    std::string text;
    bool first = true;
};

// The shortest text of a double that reads back as the same value, as RecordWriter::Number
// writes it; integral values without a fraction ("3").
std::string ShortestNumber(double value);

}  // namespace kalto
