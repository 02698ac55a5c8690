#include "session/json_fields.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "codec/json_depth.hpp"
#include "codec/json_escape.hpp"
#include "codec/json_unique_keys.hpp"
#include "codec/number_text.hpp"

namespace kalto {
namespace {

using Json = nlohmann::json;

// Steps clamps its decimals to this; powers of ten up to 10^9 are exact in a double.
constexpr int32_t MaxDecimals = 9;

std::string Quoted(std::string_view s) {
    std::string out = "\"";
    out += s;
    out += '"';
    return out;
}

// A string must be a number from its first to its last character: "21.9" passes, while "21.9 kg",
// " 21.9" and "" give nothing. from_chars also reads "inf" and "nan", which is why the result is
// tested for being finite.
std::optional<double> NumberOf(const Json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        double d = 0;
        const char* end = s.data() + s.size();
        const auto [p, ec] = std::from_chars(s.data(), end, d);
        if (ec == std::errc{} && p == end && !s.empty() && std::isfinite(d)) return d;
    }
    return std::nullopt;
}

double PowerOfTen(int32_t n) {
    double p = 1;
    for (int32_t i = 0; i < n; ++i) p *= 10;
    return p;
}

}  // namespace

std::vector<Json> ParseRecordArray(const char* json, std::string_view kind) {
    if (json == nullptr) throw ShapeError("no JSON text (a null pointer) for the " + std::string(kind));
    const std::string_view text(json);
    if (const auto at = JsonTooDeepAt(text)) {
        throw ShapeError("the " + std::string(kind) + " nest arrays or objects deeper than " +
                         std::to_string(JsonDepthLimit) + " levels (at byte " + std::to_string(*at + 1) + ")");
    }
    // A key given twice in one object is refused: which of the two the host meant is unknown.
    Json doc;
    try {
        doc = ParseWithUniqueKeys(text);
    } catch (const RepeatedJsonKey& e) {
        throw ShapeError(std::string(kind) + " record " + std::to_string(e.record) + ": field " + Quoted(e.key) +
                         " given twice");
    }
    if (doc.is_discarded()) throw ShapeError("the " + std::string(kind) + " are no JSON text (or no UTF-8)");
    if (!doc.is_array()) throw ShapeError("the " + std::string(kind) + " must be a JSON array of objects");
    std::vector<Json> out;
    out.reserve(doc.size());
    for (std::size_t i = 0; i < doc.size(); ++i) {
        if (!doc[i].is_object()) {
            throw ShapeError(std::string(kind) + " record " + std::to_string(i + 1) + " is no JSON object");
        }
        out.push_back(std::move(doc[i]));
    }
    return out;
}

FieldReader::FieldReader(const Json& o, std::string w, std::span<const std::string_view> known)
    : object(o), where(std::move(w)) {
    for (const auto& [key, value] : object.items()) {
        if (std::find(known.begin(), known.end(), std::string_view(key)) == known.end()) {
            throw ShapeError(where + ": unknown field " + Quoted(key));
        }
    }
}

// An explicit null counts as absent, so it yields the fallback, or the "required" error where the
// field must be there.
const Json* FieldReader::Member(std::string_view key) const {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

bool FieldReader::Has(std::string_view key) const { return Member(key) != nullptr; }

void FieldReader::Fail(std::string_view key, const std::string& what) const {
    throw ShapeError(where + " (" + std::string(key) + "): " + what);
}

int64_t FieldReader::Integer(std::string_view key, int64_t min, int64_t max, int64_t fallback, bool required) const {
    const Json* v = Member(key);
    if (v == nullptr) {
        if (required) Fail(key, "required");
        return fallback;
    }
    int64_t n = 0;
    // This test comes first because a value above INT64_MAX would turn negative when read as
    // int64_t and could then slip into the range.
    if (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
        Fail(key, "out of range: " + v->dump() + " (" + std::to_string(min) + " to " + std::to_string(max) + ")");
    } else if (v->is_number_integer()) {
        n = v->get<int64_t>();
    } else {
        const std::optional<double> d = NumberOf(*v);
        // Up to 9.0e15 a double still holds whole numbers exactly, and the bound also keeps the
        // cast below from overflowing. 12.0 and "12" both give 12; 12.5 is refused.
        if (!d || std::floor(*d) != *d || std::fabs(*d) > 9.0e15) Fail(key, "not a whole number: " + v->dump());
        n = static_cast<int64_t>(*d);
    }
    if (n < min || n > max) {
        Fail(key, "out of range: " + std::to_string(n) + " (" + std::to_string(min) + " to " + std::to_string(max) + ")");
    }
    return n;
}

bool FieldReader::Truth(std::string_view key, bool fallback) const {
    const Json* v = Member(key);
    if (v == nullptr) return fallback;
    if (v->is_boolean()) return v->get<bool>();
    // Just the integers 0 and 1 stand in for a truth value; 1.0 and "1" are refused.
    if (v->is_number_integer() && (v->get<int64_t>() == 0 || v->get<int64_t>() == 1)) return v->get<int64_t>() == 1;
    Fail(key, "not true or false: " + v->dump());
}

// min and max are counted in steps, not in the unit of the value; the error text divides them
// back. An absent field gives 0 without a range check.
int64_t FieldReader::Steps(std::string_view key, int32_t decimals, int64_t min, int64_t max, const char* unitText) const {
    const Json* v = Member(key);
    if (v == nullptr) return 0;
    const std::optional<double> d = NumberOf(*v);
    if (!d) Fail(key, "not a number: " + v->dump());
    const int32_t places = std::clamp(decimals, 0, MaxDecimals);
    const double scale = PowerOfTen(places);
    // Rounding removes binary noise: 0.29 with 2 decimals multiplies to 28.999999999999996 and
    // becomes 29, and 29 / 100 equals 0.29 again. For 0.295, neither 29 nor 30 leads back to the
    // number, so it is refused below.
    const double steps = std::round(*d * scale);
    if (steps < static_cast<double>(min) || steps > static_cast<double>(max)) {
        Fail(key, "out of range: " + v->dump() + " (" + ShortestNumber(static_cast<double>(min) / scale) + " to " +
                      ShortestNumber(static_cast<double>(max) / scale) + " " + unitText + ")");
    }
    // The steps must give back the very number stated: more decimals are refused, not rounded.
    if (steps / scale != *d) {
        Fail(key, "more than " + std::to_string(places) + " decimals: " + v->dump() + " (" + unitText + ")");
    }
    return static_cast<int64_t>(steps);
}

std::string FieldReader::Text(std::string_view key, std::size_t maxChars, ScaleCodePage page, bool required,
                              bool lineBreaks) const {
    const Json* v = Member(key);
    if (v == nullptr) {
        if (required) Fail(key, "required");
        return {};
    }
    if (!v->is_string()) Fail(key, "not a text: " + v->dump());
    const std::string& utf8 = v->get_ref<const std::string&>();
    std::string text;
    text.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto u = static_cast<unsigned char>(c);
        if (lineBreaks && c == '\r') {
            if (i + 1 >= utf8.size() || utf8[i + 1] != '\n') Fail(key, "a carriage return without a line feed");
            text += "\r\n";
            ++i;
        } else if (lineBreaks && c == '\n') {
            text += "\r\n";
        } else if (u < 0x20 || u == 0x7F) {
            Fail(key, "a control character in the text");
        } else {
            text += c;
        }
    }
    if (required && text.empty()) Fail(key, "must not be empty");
    ScaleEncoding encoded = Utf8ToScaleBytes(text, page);
    if (!encoded.ok) {
        Fail(key, "\"" + encoded.badCharacter + "\" cannot be stored in the scale's code page " + ScaleCodePageName(page));
    }
    if (encoded.bytes.size() > maxChars) {
        Fail(key, "longer than " + std::to_string(maxChars) + " characters");
    }
    return std::move(encoded.bytes);
}

void UniqueKeys::Add(int64_t key, std::size_t index) {
    // emplace leaves an existing entry alone, so it->second is the earlier record's index. Indexes
    // count from 0 and the message from 1: a clash of 0 and 4 names records 1 and 5.
    const auto [it, fresh] = seen.emplace(key, index);
    if (!fresh) {
        throw ShapeError(plural + " " + std::to_string(it->second + 1) + " and " + std::to_string(index + 1) +
                         " have the same " + field + " " + std::to_string(key));
    }
}

// Drops the previous record's text, so a pointer from the last Finish must be used up before this
// call.
void RecordWriter::Begin() {
    text.assign("{");
    first = true;
}

void RecordWriter::Key(std::string_view key) {
    if (!first) text += ',';
    first = false;
    text += '"';
    AppendEscaped(key, JsonEscapes::AndControls, text);
    text += "\":";
}

void RecordWriter::Integer(std::string_view key, int64_t value) {
    Key(key);
    text += std::to_string(value);
}

void RecordWriter::Number(std::string_view key, double value) {
    Key(key);
    AppendNumber(value, SignificantDigits::Shortest, NumberNotation::Shorter, text);
}

void RecordWriter::Decimal(std::string_view key, double value, int32_t decimals) {
    Key(key);
    AppendStepDecimal(value, decimals, text);
}

void RecordWriter::Truth(std::string_view key, bool value) {
    Key(key);
    text += value ? "true" : "false";
}

void RecordWriter::Utf8Text(std::string_view key, std::string_view utf8) {
    Key(key);
    text += '"';
    AppendEscaped(utf8, JsonEscapes::AndControls, text);
    text += '"';
}

// Conversion to UTF-8 comes before escaping, because the escaping works on UTF-8 bytes.
void RecordWriter::ScaleText(std::string_view key, std::string_view bytes, ScaleCodePage page) {
    Utf8Text(key, ScaleBytesToUtf8(bytes, page));
}

// Appends the closing brace to the buffer itself, so it is called once for each Begin.
const char* RecordWriter::Finish() {
    text += '}';
    return text.c_str();
}

std::string ShortestNumber(double value) {
    std::string text;
    AppendNumber(value, SignificantDigits::Shortest, NumberNotation::Shorter, text);
    return text;
}

}  // namespace kalto
