#include "codec/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "codec/json_depth.hpp"
#include "codec/json_unique_keys.hpp"
#include "platform/code_page.hpp"

namespace kalto {

namespace {

using Json = nlohmann::json;

// Nearest integer, a tie to the even one, whatever the floating-point rounding mode.
int64_t RoundHalfEven(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    const double below = std::floor(value);
    const double rest = value - below;  // exact for every double
    // A tie first goes up like any larger rest, then comes back when below is even: 2.5 has below
    // 2 and gives 2, 3.5 has below 3 and gives 4, -2.5 has below -3 and gives -2.
    double rounded = rest < 0.5 ? below : below + 1.0;
    if (rest == 0.5 && std::fmod(below, 2.0) == 0.0) {
        rounded = below;
    }
    // 2^63 is exactly representable; everything from there on is clamped.
    constexpr double Limit = 9223372036854775808.0;
    if (rounded >= Limit) {
        return std::numeric_limits<int64_t>::max();
    }
    // -2^63 itself fits int64_t, so only values beneath it are clamped. Both clamps must come
    // before the cast, which is undefined for a value out of range.
    if (rounded < -Limit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(rounded);
}

template <class T>
T ParseWholeText(const std::string& text, T fallback) {
    T value{};
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // The number must use up the whole text: "12abc" stops at 'a' and gives the fallback, as does
    // a value out of range for T.
    return error == std::errc{} && end == last && !text.empty() ? value : fallback;
}

int64_t ToInteger(const Json* value) {
    if (value == nullptr) {
        return 0;
    }
    switch (value->type()) {
        case Json::value_t::number_integer: return value->get<int64_t>();
        // The parser stores a non-negative integer as unsigned, so 5 arrives here and -5 in the
        // case above; 18446744073709551615 turns into -1.
        case Json::value_t::number_unsigned: return static_cast<int64_t>(value->get<uint64_t>());
        // An integer too big for 64 bits is parsed as a float, so 18446744073709551616 arrives
        // here and is clamped to the largest int64_t.
        case Json::value_t::number_float: return RoundHalfEven(value->get<double>());
        case Json::value_t::string: return ParseWholeText<int64_t>(value->get_ref<const std::string&>(), 0);
        case Json::value_t::boolean: return value->get<bool>() ? 1 : 0;
        default: return 0;
    }
}

double ToNumber(const Json* value) {
    if (value == nullptr) {
        return 0.0;
    }
    switch (value->type()) {
        case Json::value_t::number_integer: return static_cast<double>(value->get<int64_t>());
        case Json::value_t::number_unsigned: return static_cast<double>(value->get<uint64_t>());
        case Json::value_t::number_float: return value->get<double>();
        case Json::value_t::string: {
            // from_chars also knows "inf" and "nan", which are no JSON numbers.
            const double number = ParseWholeText<double>(value->get_ref<const std::string&>(), 0.0);
            return std::isfinite(number) ? number : 0.0;
        }
        case Json::value_t::boolean: return value->get<bool>() ? 1.0 : 0.0;
        default: return 0.0;
    }
}

bool ToTruth(const Json* value) {
    if (value == nullptr) {
        return false;
    }
    switch (value->type()) {
        case Json::value_t::boolean: return value->get<bool>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return value->get<double>() != 0.0;
        // Only the length counts, so the texts "0" and "false" are true.
        case Json::value_t::string: return !value->get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object: return !value->empty();
        default: return false;
    }
}

std::string ToText(const Json* value) {
    if (value == nullptr || value->is_null()) {
        return {};
    }
    if (value->is_string()) {
        return Utf8ToAnsi(value->get_ref<const std::string&>());
    }
    // Non-ASCII characters stay unescaped in the dump, since Utf8ToAnsi narrows them; the replace
    // handler substitutes invalid UTF-8 where the default one would throw.
    return Utf8ToAnsi(value->dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

const Json* JsonObject::Member(std::string_view key) const {
    if (object_ == nullptr || !object_->is_object()) {
        return nullptr;
    }
    const auto it = object_->find(key);
    return it == object_->end() ? nullptr : &*it;
}

const Json* JsonObject::ArrayElement(std::string_view key, std::size_t index) const {
    const Json* array = Member(key);
    if (array == nullptr || !array->is_array() || index >= array->size()) {
        return nullptr;
    }
    return &(*array)[index];
}

// A member whose value is null still counts as present, although the getters read it as 0, false
// or the empty text.
bool JsonObject::Has(std::string_view key) const { return Member(key) != nullptr; }

bool JsonObject::HasArray(std::string_view key) const {
    const Json* member = Member(key);
    return member != nullptr && member->is_array();
}

int64_t JsonObject::GetInteger(std::string_view key) const { return ToInteger(Member(key)); }
double JsonObject::GetNumber(std::string_view key) const { return ToNumber(Member(key)); }
bool JsonObject::GetTruth(std::string_view key) const { return ToTruth(Member(key)); }
std::string JsonObject::GetText(std::string_view key) const { return ToText(Member(key)); }

double JsonObject::GetArrayNumber(std::string_view key, std::size_t index) const {
    return ToNumber(ArrayElement(key, index));
}
bool JsonObject::GetArrayTruth(std::string_view key, std::size_t index) const { return ToTruth(ArrayElement(key, index)); }

// These are defined here because the header only forward-declares the JSON type, and unique_ptr
// needs the complete type to delete it.
JsonObjectArray::JsonObjectArray() = default;
JsonObjectArray::~JsonObjectArray() = default;
JsonObjectArray::JsonObjectArray(JsonObjectArray&&) noexcept = default;
JsonObjectArray& JsonObjectArray::operator=(JsonObjectArray&&) noexcept = default;

JsonReadStatus JsonObjectArray::Parse(std::string_view ansiText) {
    document_.reset();
    try {
        const std::string text = AnsiToUtf8(ansiText);
        // Nested past any record's shape: refused before anything recurses into it.
        if (JsonTooDeepAt(text)) return JsonReadStatus::NotJson;
        std::unique_ptr<Json> parsed;
        try {
            parsed = std::make_unique<Json>(ParseWithUniqueKeys(text));
        } catch (const RepeatedJsonKey&) {
            return JsonReadStatus::RepeatedKey;
        }
        if (parsed->is_discarded()) {
            return JsonReadStatus::NotJson;
        }
        if (!parsed->is_array()) {
            return JsonReadStatus::NotAnArray;
        }
        for (const Json& element : *parsed) {
            if (!element.is_object()) {
                return JsonReadStatus::ElementNotObject;
            }
        }
        document_ = std::move(parsed);
        return JsonReadStatus::Ok;
    } catch (const std::exception&) {
        // Only memory exhaustion is left to throw here; the host gets a failure, not a crash.
        return JsonReadStatus::NotJson;
    }
}

JsonReadStatus JsonObjectArray::Parse(const char* ansiText) {
    if (ansiText == nullptr) {
        document_.reset();
        return JsonReadStatus::NotJson;
    }
    return Parse(std::string_view(ansiText));
}

std::size_t JsonObjectArray::Size() const { return document_ ? document_->size() : 0; }

JsonObject JsonObjectArray::Element(std::size_t index) const {
    return index < Size() ? JsonObject(&(*document_)[index]) : JsonObject();
}

}  // namespace kalto
