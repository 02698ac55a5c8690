/*
 * Turns a table of field limits into rules and holds the records of an input file against them
 * before anything is sent. RulesFromLimits builds the rules; CheckRecords then walks each record,
 * picks a checker by the rule's type and keeps the typed value it returns. The checkers share one
 * result, Outcome, in which an empty fault text means that the value is good, so they neither
 * throw nor report by themselves. CheckRecords sends each fault through AddProblem to the shared
 * FileProblems and carries on, so one run shows the faults of the whole file. Prices and weights
 * are compared in whole steps of their last decimal, not as fractions.
 */
#include "tools/kalto/field_rules.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "tools/kalto/decimal_text.hpp"
#include "tools/kalto/exit_codes.hpp"
#include "tools/kalto/text_utils.hpp"

namespace kalto::cli {

// Returns null for a key no rule names, which CheckRecords takes as an unknown field. The pointer
// goes into the fields vector, so it holds only while that vector is left unchanged.
const FieldRule* RecordRules::Find(const std::string& key) const {
    for (const FieldRule& f : fields) {
        if (f.key == key) return &f;
    }
    return nullptr;
}

namespace {

// One field's value, typed, or a fault text.
struct Outcome {
    Ordered value;
    // Empty means valid; callers test this and not the value, which stays null beside a fault.
    std::string fault;
    std::string same;  // the fault without this record's value, when many records can share it
};

// The second text is given when only the record's own value differs between faults, as with a
// character that the code page lacks.
Outcome Fault(std::string text, std::string same = "") { return Outcome{Ordered(), std::move(text), std::move(same)}; }
Outcome Valid(Ordered value) { return Outcome{std::move(value), "", ""}; }

// Limits are kept in steps, so they are divided back into the unit the operator writes: min 1 and
// max 999999 with 2 decimals read as 0.01 to 9999.99.
std::string RangeText(const FieldRule& rule, int64_t min, int64_t max, int decimals) {
    const double scale = std::pow(10.0, decimals);
    std::string text = "outside " + FixedText(static_cast<double>(min) / scale, decimals) + " to " +
                       FixedText(static_cast<double>(max) / scale, decimals);
    return text + (rule.hint.empty() ? "" : " (" + rule.hint + ")");
}

// A CSV cell of a file whose columns are not separated by commas may write "2,49" for 2.49: one
// comma and no point.
std::string WithDecimalPoint(std::string text, bool decimalComma) {
    // Two commas, or a comma beside a point, could be thousands marks, so "1,234,5" and "1,234.5"
    // are passed on unchanged.
    if (!decimalComma || std::count(text.begin(), text.end(), ',') != 1 || text.find('.') != std::string::npos) return text;
    text[text.find(',')] = '.';
    return text;
}

// A number from a JSON number, or from a text holding one (CSV cells, quoted JSON numbers).
std::optional<double> NumberOf(const Ordered& value, std::string& shown, bool decimalComma) {
    // The shown text is set on every path, including the failing one, because the callers build
    // their fault from it. A quoted value keeps its quotation marks and its comma there, as the
    // operator wrote it.
    if (value.is_number()) {
        shown = value.dump();
        return value.get<double>();
    }
    if (value.is_string()) {
        shown = "\"" + value.get<std::string>() + "\"";
        return ParseDecimalText(WithDecimalPoint(Trim(value.get<std::string>()), decimalComma));
    }
    shown = value.dump();
    return std::nullopt;
}

// The hint about the point appears only when the value has a comma and the file does not allow
// decimal commas. Otherwise the comma is not what the operator has to change.
std::string NotANumber(const std::string& shown, bool decimalComma) {
    const bool comma = shown.find(',') != std::string::npos;
    return "not a number: " + shown +
           (comma && !decimalComma ? " (the decimal point is '.' in a file whose columns a comma separates)" : "");
}

Outcome CheckDecimal(const FieldRule& rule, const Ordered& value, int decimals, const std::string& unitText,
                     bool decimalComma) {
    std::string shown;
    const auto number = NumberOf(value, shown, decimalComma);
    if (!number) return Fault(NotANumber(shown, decimalComma));
    // No step count means that the number does not fall on a step. It is refused and not rounded,
    // so that the operator learns of the difference before the scale stores it.
    const auto steps = ExactSteps(*number, decimals);
    if (!steps)
        return Fault(shown + " has more than " + std::to_string(decimals) + (decimals == 1 ? " decimal" : " decimals") +
                     unitText + ": the scale would store another value");
    if (*steps < rule.min || *steps > rule.max) return Fault(shown + " is " + RangeText(rule, rule.min, rule.max, decimals));
    return Valid(StepsAsJson(*steps, decimals));
}

Outcome CheckInteger(const FieldRule& rule, const Ordered& value, bool decimalComma) {
    std::string shown;
    const auto number = NumberOf(value, shown, decimalComma);
    if (!number) return Fault(NotANumber(shown, decimalComma));
    // This has to come before the cast: a double beyond the range of int64_t cannot be converted
    // with a defined result. Below 9e15 a double still holds each whole number exactly, so the
    // range check sees the number that was written.
    if (*number != std::floor(*number) || std::fabs(*number) > 9e15) return Fault(shown + " is not a whole number");
    const auto n = static_cast<int64_t>(*number);
    if (n < rule.min || n > rule.max)
        return Fault(shown + " is outside " + std::to_string(rule.min) + " to " + std::to_string(rule.max) +
                     (rule.hint.empty() ? "" : " (" + rule.hint + ")"));
    return Valid(Ordered(n));
}

// Accepts true and false, the integers 1 and 0, and the same as text in any case with blanks
// around it. A JSON 1.0 is a fault, because it is not stored as an integer.
Outcome CheckBool(const Ordered& value) {
    if (value.is_boolean()) return Valid(value);
    if (value.is_number_integer() && (value.get<int64_t>() == 0 || value.get<int64_t>() == 1))
        return Valid(Ordered(value.get<int64_t>() == 1));
    if (value.is_string()) {
        const std::string t = Lower(Trim(value.get<std::string>()));
        if (t == "true" || t == "1") return Valid(Ordered(true));
        if (t == "false" || t == "0") return Valid(Ordered(false));
    }
    return Fault("not true or false: " + value.dump());
}

// Converts the text to the scale's code page only to prove that it fits and to measure it; the
// record keeps the UTF-8 text.
Outcome CheckText(const FieldRule& rule, const Ordered& value, ScaleCodePage page) {
    if (!value.is_string()) return Fault("not a text: " + value.dump() + " (write it in quotation marks)");
    const std::string text = value.get<std::string>();
    const ScaleEncoding encoded = Utf8ToScaleBytes(text, page);
    if (!encoded.ok) {
        const std::string same = "holds \"" + encoded.badCharacter + "\", which the code page " + ScaleCodePageName(page) +
                                 " cannot show";
        return Fault("\"" + text + "\" " + same + " (the scale's code page: --codepage)", same);
    }
    const std::string& ansi = encoded.bytes;
    // Walks the UTF-8 bytes. Those of a multi-byte character are 0x80 or higher, so they cannot be
    // mistaken for control characters.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != 0x7F) continue;
        // A carriage return passes only with a line feed right behind it; that line feed then
        // passes on its own in the next round.
        if (rule.lineBreaks && (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))) continue;
        return Fault(rule.lineBreaks && c == '\r' ? "holds a carriage return without a line feed"
                                                  : "holds a control character (code " + std::to_string(c) + ")");
    }
    // The limit counts bytes in the code page, not in UTF-8: with Cp1252 an "ü" counts as one
    // although the input holds two bytes for it.
    if (rule.maxBytes > 0 && ansi.size() > rule.maxBytes)
        return Fault("is " + std::to_string(ansi.size()) + " characters long, the scale holds " +
                     std::to_string(rule.maxBytes));
    if (rule.required && !rule.allowEmpty && text.empty()) return Fault("is empty");
    return Valid(Ordered(text));
}

// A code stays text, so its digits are kept as they stand. An unquoted JSON number is accepted
// when it is a whole number that is not negative. An empty text passes all the checks and means no
// code.
Outcome CheckCode(const FieldRule& rule, const Ordered& value) {
    std::string text;
    if (value.is_string()) text = Trim(value.get<std::string>());
    else if (value.is_number_unsigned()) text = value.dump();
    else return Fault("not a code of digits: " + value.dump());
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return Fault("must hold digits only: \"" + text + "\"");
    if (rule.maxBytes > 0 && text.size() > rule.maxBytes)
        return Fault("has " + std::to_string(text.size()) + " digits, the scale holds " + std::to_string(rule.maxBytes));
    // A code with leading zeros would come back different from what was sent. For "0012" the first
    // other digit is at index 2, so the message proposes 12; for "000" there is none, and it
    // proposes an empty code.
    if (!text.empty() && text.front() == '0') {
        const std::size_t first = text.find_first_not_of('0');
        return Fault("\"" + text + "\" starts with 0: the scale keeps no leading zeros (" +
                     (first == std::string::npos ? std::string("leave the code empty") : "write " + text.substr(first)) + ")");
    }
    return Valid(Ordered(text));
}

// A number of any decimals, kept as it reads (an integer when it is whole).
Outcome CheckNumber(const Ordered& value, bool decimalComma) {
    std::string shown;
    const auto number = NumberOf(value, shown, decimalComma);
    if (!number) return Fault(NotANumber(shown, decimalComma));
    // Whole numbers below 9e15 become integers, so 5.0 is kept as 5; the limit also keeps the cast
    // within int64_t.
    if (*number == std::floor(*number) && std::fabs(*number) < 9e15) return Valid(Ordered(static_cast<int64_t>(*number)));
    return Valid(Ordered(*number));
}

// Stops at the first bad entry and names it counting from 1. The other entries of that list are
// not reported, and the list as a whole is left out of the record.
Outcome CheckList(const FieldRule& rule, const Ordered& value, bool decimalComma) {
    if (!value.is_array())
        return Fault("not a list: " + value.dump() +
                     (value.is_string() ? " (in CSV the entries go in numbered columns: " + rule.key + "1, " + rule.key + "2 ...)"
                                        : " (write [a, b, ...])"));
    if (value.size() > rule.maxItems)
        return Fault("has " + std::to_string(value.size()) + " entries, at most " + std::to_string(rule.maxItems));
    Ordered out = Ordered::array();
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Amounts are only read as numbers here, without a look at min and max, since their
        // decimals are not known to the rule.
        Outcome one = rule.type == FieldRule::BoolList     ? CheckBool(value[i])
                      : rule.type == FieldRule::AmountList ? CheckNumber(value[i], decimalComma)
                                                           : CheckDecimal(rule, value[i], rule.decimals, "", decimalComma);
        if (!one.fault.empty()) return Fault("entry " + std::to_string(i + 1) + ": " + one.fault);
        out.push_back(std::move(one.value));
    }
    return Valid(std::move(out));
}

// Tells whether a value already checked says nothing, for fields marked ZeroOnly: 0, false and an
// empty text count.
bool IsZero(const Ordered& v) {
    if (v.is_number()) return v.get<double>() == 0.0;
    if (v.is_boolean()) return !v.get<bool>();
    if (v.is_string()) return v.get<std::string>().empty();
    return v.is_null();
}

}  // namespace

RecordRules RulesFromLimits(std::string what, std::string keyField, const Ordered& fields,
                            const std::map<std::string, std::string>& hints) {
    static const std::map<std::string, FieldRule::Type> kinds = {
        {"integer", FieldRule::Integer}, {"text", FieldRule::Text},     {"code", FieldRule::Code},
        {"price", FieldRule::Price},     {"weight", FieldRule::Weight}, {"decimal", FieldRule::Decimal},
        {"truth", FieldRule::Bool},      {"message", FieldRule::Text},  {"amount", FieldRule::AmountList},
    };
    // A list of values of the kind.
    static const std::map<FieldRule::Type, FieldRule::Type> lists = {
        {FieldRule::Bool, FieldRule::BoolList},
        {FieldRule::Decimal, FieldRule::NumberList},
        {FieldRule::AmountList, FieldRule::AmountList},
    };
    // The braces follow the member order of RecordRules: what, keyField, fields.
    RecordRules rules{std::move(what), std::move(keyField), {}};
    for (const Ordered& f : fields) {
        const std::string key = f.value("key", std::string());
        const auto kind = kinds.find(f.value("kind", std::string()));
        // An unknown kind ends the command at once, since going on would let a field through
        // unchecked.
        if (key.empty() || kind == kinds.end())
            throw CliError(Exit::Failed, "the library's table of limits names a field the tool cannot check: " + f.dump());
        FieldRule rule = Field(kind->second, key);
        // A limit the table leaves out keeps the rule's default, the range of int32_t.
        rule.min = f.value("min", rule.min);
        rule.max = f.value("max", rule.max);
        rule.maxBytes = f.value("bytes", std::size_t{0});
        rule.decimals = f.value("decimals", 0);
        rule.required = f.value("required", false);
        rule.maxItems = f.value("elements", std::size_t{0});
        const auto list = lists.find(rule.type);
        // Amounts come only as lists.
        if (rule.maxItems > 0 ? list == lists.end() : rule.type == FieldRule::AmountList)
            throw CliError(Exit::Failed, "the library's table of limits names a list the tool cannot check: " + f.dump());
        // A count of elements turns the kind into its list type: "truth" with 8 elements becomes a
        // BoolList of at most 8. Kinds without a list type were turned away above.
        if (rule.maxItems > 0) rule.type = list->second;
        // Tested by the kind's name, because "text" and "message" share the type Text. Setting
        // maxBytes to 0 switches off the length check in CheckText.
        if (kind->first == "message") {
            rule.lineBreaks = true;
            rule.allowEmpty = true;
            rule.maxBytes = 0;
        }
        const std::string use = f.value("use", std::string());
        rule.use = use == "readonly" ? FieldRule::ReadOnly : use == "zeroonly" ? FieldRule::ZeroOnly : FieldRule::Sent;
        if (const auto hint = hints.find(key); hint != hints.end()) rule.hint = hint->second;
        rules.fields.push_back(std::move(rule));
    }
    return rules;
}

// An empty key stands for the record as a whole: the problem then gets the record's line and
// column 0.
void AddProblem(FileProblems& problems, const CheckedRecords& checked, std::size_t i, const std::string& key,
                const std::string& message, const std::string& same) {
    const FieldPlace place = key.empty() ? FieldPlace{checked.Line(i), 0} : checked.Place(i, key);
    problems.Add(place.line, place.column, key, message, same);
}

// The result has one entry for each input record, also for faulty ones, so index i means the same
// record in records, sources and the file. Faults do not throw here, so the result is fit for
// sending only once the caller has found the problems empty.
CheckedRecords CheckRecords(const InputFile& file, const RecordRules& rules, const CheckOptions& options,
                            FileProblems& problems) {
    CheckedRecords out;
    // The faults found while reading the file come along, so they are reported together with those
    // of the fields.
    problems.Absorb(file.problems);
    if (file.records.empty()) problems.Add(0, 0, "", "no " + rules.what + " in the file");
    std::vector<std::string> known;
    for (const FieldRule& f : rules.fields) known.push_back(f.key);
    std::vector<std::string> reportedUnknown;
    std::map<std::string, std::size_t> firstWithKey;  // the key field's value to its record
    for (const InputRecord& record : file.records) {
        const std::size_t index = out.records.size();
        // Both lists grow before any check, because add looks up the line and place of this record
        // in out.sources by its index.
        out.records.push_back(Ordered::object());
        out.sources.push_back(InputRecord{record.line, Ordered(), record.fromCsv, record.places});
        Ordered& checked = out.records.back();
        const auto add = [&](const std::string& key, const std::string& message, const std::string& same = "") {
            AddProblem(problems, out, index, key, message, same);
        };
        // Weights need the record's unit: they are checked after the other fields.
        for (int pass = 0; pass < 2; ++pass) {
            // The first pass takes all but the weights, the second only the weights. A record may
            // thus name its weight before its WeightUnit and still be checked with the right
            // decimals.
            for (const auto& [key, value] : record.object.items()) {
                const FieldRule* rule = rules.Find(key);
                if (!rule) {
                    // An unknown key is handled once for the file, at the first record that holds
                    // it. Otherwise one misspelt column would give a fault on each row.
                    if (pass == 1 || std::find(reportedUnknown.begin(), reportedUnknown.end(), key) != reportedUnknown.end())
                        continue;
                    reportedUnknown.push_back(key);
                    if (options.ignoreUnknown) {
                        // The key was entered in reportedUnknown first, so it appears here once
                        // however many records hold it.
                        out.ignoredKeys.push_back(key);
                        continue;
                    }
                    const std::string near = NearestName(key, known);
                    // A CSV column is named once, in the header row.
                    const FieldPlace place = record.PlaceOf(key);
                    const auto addUnknown = [&](const std::string& message) {
                        if (record.fromCsv) problems.Add(file.headerLine, place.column, key, message);
                        else add(key, message);
                    };
                    addUnknown("no such field of " +
                               std::string(std::string("aeiou").find(rules.what[0]) != std::string::npos ? "an " : "a ") +
                               rules.what + (near.empty() ? "" : "; did you mean " + near + "?") +
                               " (--ignore-unknown leaves unknown fields out)");
                    continue;
                }
                // A null counts as not given: it is neither checked nor stored, and a required
                // field that is null is reported as missing below.
                if ((rule->type == FieldRule::Weight) != (pass == 1) || value.is_null()) continue;
                Outcome o;
                const bool comma = record.decimalComma;
                switch (rule->type) {
                    case FieldRule::Integer: o = CheckInteger(*rule, value, comma); break;
                    case FieldRule::Text: o = CheckText(*rule, value, options.codePage); break;
                    case FieldRule::Code: o = CheckCode(*rule, value); break;
                    case FieldRule::Price:
                        // The number of price decimals comes from the settings, not from the rule:
                        // with 2 decimals a max of 999999 steps means 9999.99.
                        o = CheckDecimal(*rule, value, PriceDecimals(options.settings.position), "", comma);
                        break;
                    case FieldRule::Weight: {
                        // Read from the checked record, so a unit that is missing or was found
                        // faulty counts as 0.
                        const int32_t unit = checked.value("WeightUnit", int32_t{0});
                        o = CheckDecimal(*rule, value, ItemWeightDecimals(unit), " for weight unit " + std::to_string(unit),
                                         comma);
                        break;
                    }
                    case FieldRule::Decimal: o = CheckDecimal(*rule, value, rule->decimals, "", comma); break;
                    case FieldRule::Bool: o = CheckBool(value); break;
                    case FieldRule::BoolList:
                    case FieldRule::NumberList:
                    case FieldRule::AmountList: o = CheckList(*rule, value, comma); break;
                }
                // Runs on the typed value, so "0" from a CSV cell counts as 0 for a numeric field.
                // ReadOnly fields are not treated differently here; leaving them unsent is up to
                // the caller.
                if (o.fault.empty() && rule->use == FieldRule::ZeroOnly && !IsZero(o.value))
                    o.fault = "the scale's " + rules.what + " has no room for it: only 0 is accepted";
                if (!o.fault.empty()) {
                    add(key, o.fault, o.same);
                    continue;
                }
                checked[key] = std::move(o.value);
            }
        }
        // A required field that was given but found faulty is absent from the checked record too.
        // Looking into the input record keeps it from being reported a second time as missing.
        for (const FieldRule& rule : rules.fields) {
            if (rule.required && !checked.contains(rule.key) &&
                !(record.object.contains(rule.key) && !record.object[rule.key].is_null()))
                add(rule.key, "missing: every " + rules.what + " needs it");
        }
        if (!rules.keyField.empty() && checked.contains(rules.keyField)) {
            // The typed value is compared, not the input text, so an integer key written as 5 in
            // one record and "5" in another is found to be the same. A key with a fault is not
            // compared.
            const std::string id = checked[rules.keyField].dump();
            // The map keeps the first record for a key; with three records of the same key, the
            // second and the third both point to the line of the first.
            const auto [at, fresh] = firstWithKey.emplace(id, index);
            if (!fresh)
                add(rules.keyField, rules.what + " " + id + " again: it is on line " + std::to_string(out.Line(at->second)) +
                                        " too (one " + rules.what + " a " + rules.keyField + ")");
        }
    }
    return out;
}

}  // namespace kalto::cli
