#include "tools/kalto/field_rules.hpp"

#include <algorithm>
#include <cmath>

#include "platform/code_page.hpp"
#include "tools/kalto/exit_codes.hpp"
#include "tools/kalto/text_utils.hpp"

namespace kalto::cli {

const FieldRule* RecordRules::Find(const std::string& key) const {
    for (const FieldRule& f : fields) {
        if (f.key == key) return &f;
    }
    return nullptr;
}

namespace {

[[noreturn]] void Fault(const InputFile& file, int line, const FieldRule& rule, const std::string& why) {
    throw CliError(Exit::BadInput, Where(file.path, line) + "field " + rule.key + " " + why);
}

Ordered CheckInteger(const InputFile& file, int line, const FieldRule& rule, const Ordered& value) {
    int64_t n = 0;
    if (value.is_number_integer()) {
        n = value.get<int64_t>();
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        if (d != std::floor(d) || std::fabs(d) > 9e15) Fault(file, line, rule, "is not a whole number" + (rule.hint.empty() ? "" : " (" + rule.hint + ")"));
        n = static_cast<int64_t>(d);
    } else if (value.is_string()) {
        const auto parsed = ParseWholeNumber(Trim(value.get<std::string>()));
        if (!parsed) Fault(file, line, rule, "is not a number: \"" + value.get<std::string>() + "\"");
        n = *parsed;
    } else {
        Fault(file, line, rule, "is not a number");
    }
    if (n < rule.min || n > rule.max)
        Fault(file, line, rule, "is " + std::to_string(n) + ", outside " + std::to_string(rule.min) + " to " + std::to_string(rule.max) +
                                    (rule.hint.empty() ? "" : " (" + rule.hint + ")"));
    return Ordered(n);
}

Ordered CheckNumber(const InputFile& file, int line, const FieldRule& rule, const Ordered& value) {
    if (value.is_number()) return value;
    if (value.is_string()) {
        const std::string text = Trim(value.get<std::string>());
        std::size_t used = 0;
        double d = 0;
        try {
            d = std::stod(text, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != text.size()) Fault(file, line, rule, "is not a number: \"" + text + "\"");
        return Ordered(d);
    }
    Fault(file, line, rule, "is not a number");
}

Ordered CheckText(const InputFile& file, int line, const FieldRule& rule, const Ordered& value, bool fromCsv) {
    std::string text;
    if (value.is_string()) text = value.get<std::string>();
    else if (fromCsv || value.is_number_integer()) text = value.dump();  // a code written as a number
    else Fault(file, line, rule, "is not a text");
    const std::string ansi = Utf8ToAnsi(text);
    if (AnsiToUtf8(ansi) != text) Fault(file, line, rule, "holds characters the scale's code page cannot show: \"" + text + "\"");
    if (rule.maxBytes > 0 && ansi.size() > rule.maxBytes)
        Fault(file, line, rule, "is " + std::to_string(ansi.size()) + " characters long, the scale holds " + std::to_string(rule.maxBytes));
    if (rule.digitsOnly && !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        Fault(file, line, rule, "must hold digits only: \"" + text + "\"");
    if (rule.required && text.empty()) Fault(file, line, rule, "is empty");
    return Ordered(text);
}

Ordered CheckArray(const InputFile& file, int line, const FieldRule& rule, const Ordered& value, bool fromCsv) {
    if (fromCsv) Fault(file, line, rule, "is a list of numbers: give this file as JSON");
    if (!value.is_array()) Fault(file, line, rule, "is not an array");
    if (value.size() > rule.maxItems)
        Fault(file, line, rule, "has " + std::to_string(value.size()) + " entries, at most " + std::to_string(rule.maxItems));
    for (std::size_t i = 0; i < value.size(); ++i) {
        const Ordered& v = value[i];
        if (v.is_boolean()) continue;
        if (!v.is_number()) Fault(file, line, rule, "entry " + std::to_string(i + 1) + " is not a number");
        const double d = v.get<double>();
        if (d < static_cast<double>(rule.min) || d > static_cast<double>(rule.max))
            Fault(file, line, rule, "entry " + std::to_string(i + 1) + " is " + v.dump() + ", outside " + std::to_string(rule.min) +
                                        " to " + std::to_string(rule.max) + (rule.hint.empty() ? "" : " (" + rule.hint + ")"));
    }
    return value;
}

}  // namespace

CheckedRecords CheckRecords(const InputFile& file, const RecordRules& rules) {
    CheckedRecords out;
    if (file.records.empty()) throw CliError(Exit::BadInput, file.path + ": no " + rules.what + " in the file");
    for (const InputRecord& record : file.records) {
        Ordered checked = Ordered::object();
        for (const auto& [key, value] : record.object.items()) {
            const FieldRule* rule = rules.Find(key);
            if (!rule) {
                if (std::find(out.ignoredKeys.begin(), out.ignoredKeys.end(), key) == out.ignoredKeys.end())
                    out.ignoredKeys.push_back(key);
                continue;
            }
            if (value.is_null()) continue;
            switch (rule->type) {
                case FieldRule::Integer: checked[key] = CheckInteger(file, record.line, *rule, value); break;
                case FieldRule::Number: checked[key] = CheckNumber(file, record.line, *rule, value); break;
                case FieldRule::Text: checked[key] = CheckText(file, record.line, *rule, value, record.fromCsv); break;
                case FieldRule::Array: checked[key] = CheckArray(file, record.line, *rule, value, record.fromCsv); break;
            }
        }
        for (const FieldRule& rule : rules.fields) {
            if (rule.required && !checked.contains(rule.key))
                throw CliError(Exit::BadInput, Where(file.path, record.line) + "field " + rule.key + " is missing");
        }
        out.records.push_back(std::move(checked));
        out.lines.push_back(record.line);
    }
    return out;
}

std::string AnsiJsonArray(const std::vector<Ordered>& records) {
    Ordered array = Ordered::array();
    for (const Ordered& r : records) array.push_back(r);
    return Utf8ToAnsi(array.dump());
}

}  // namespace kalto::cli
