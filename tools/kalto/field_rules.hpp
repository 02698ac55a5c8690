#pragma once
// What each kind of record may hold (docs/FILES.md), checked for every record of an input file
// before the first frame goes out: the field's type, its range (what the scale's field can
// carry), its unit and decimals, whether it must be there, and that no two records share a key.
// Texts of CSV cells become numbers here. Every fault of the file is collected, not only the
// first.
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "codec/scale_code_page.hpp"
#include "tools/kalto/scale_settings.hpp"
#include "tools/kalto/input_file.hpp"

namespace kalto::cli {

struct FieldRule {
    enum Type {
        Integer,     // whole number within min..max
        Text,        // UTF-8 that the scale's code page holds, at most maxBytes there
        Code,        // decimal digits, at most maxBytes, no leading zero
        Price,       // currency units with at most [Decimal] Position decimals; min..max in price steps
        Weight,      // the record's weight unit with its decimals; min..max in weight steps
        Decimal,     // a number with at most `decimals` decimals; min..max in steps
        Bool,        // true/false (1/0)
        BoolList,    // up to maxItems truth values
        NumberList,  // up to maxItems numbers, each with at most `decimals` decimals, min..max in steps
        AmountList,  // up to maxItems numbers whose decimals the caller knows (a nutrient's unit): it
                     // checks their steps against min..max
    } type = Integer;
    std::string key;
    int64_t min = std::numeric_limits<int32_t>::min();
    int64_t max = std::numeric_limits<int32_t>::max();
    std::size_t maxBytes = 0;                          // Text, Code: 0 for no limit
    bool required = false;                             // present (and, for Text, not empty unless allowEmpty)
    std::string hint;                                  // added to a range error
    std::size_t maxItems = 0;                          // lists
    int decimals = 0;                                  // Decimal, NumberList
    enum Use { Sent, ReadOnly, ZeroOnly } use = Sent;  // ReadOnly: accepted, not sent; ZeroOnly: only 0
    bool allowEmpty = false;                           // Text: a required text may be ""
    bool lineBreaks = false;                           // Text: CR LF and LF allowed

    // Built as Field(Integer, "LFCode").Range(1, 999999).Required().
    FieldRule& Range(int64_t low, int64_t high) {
        min = low;
        max = high;
        return *this;
    }
    FieldRule& Bytes(std::size_t n) {
        maxBytes = n;
        return *this;
    }
    FieldRule& Required() {
        required = true;
        return *this;
    }
    FieldRule& Hint(std::string text) {
        hint = std::move(text);
        return *this;
    }
    FieldRule& Items(std::size_t n) {
        maxItems = n;
        return *this;
    }
    FieldRule& Decimals(int n) {
        decimals = n;
        return *this;
    }
    FieldRule& As(Use u) {
        use = u;
        return *this;
    }
    FieldRule& AllowEmpty() {
        allowEmpty = true;
        return *this;
    }
    FieldRule& LineBreaks() {
        lineBreaks = true;
        return *this;
    }
};

inline FieldRule Field(FieldRule::Type type, std::string key) {
    FieldRule rule;
    rule.type = type;
    rule.key = std::move(key);
    return rule;
}

struct RecordRules {
    std::string what;      // "item", "message"
    std::string keyField;  // no two records share its value; empty for none
    std::vector<FieldRule> fields;
    const FieldRule* Find(const std::string& key) const;
};

struct CheckOptions {
    Settings settings;                               // decimals of prices, layout switches
    bool ignoreUnknown = false;                      // --ignore-unknown
    ScaleCodePage codePage = ScaleCodePage::Cp1252;  // what the scale's texts can hold
    char separator = 0;                              // --separator of CSV files; 0: found from the header row
    bool mergeHotkeys = false;                       // hotkeys push --merge: keys the file does not name keep theirs
};

struct CheckedRecords {
    std::vector<Ordered> records;          // typed, known fields only, in file order
    std::vector<InputRecord> sources;      // each record's line and places (its object left empty)
    std::vector<std::string> ignoredKeys;  // with ignoreUnknown: keys no rule names

    int Line(std::size_t i) const { return sources[i].line; }
    FieldPlace Place(std::size_t i, const std::string& key) const { return sources[i].PlaceOf(key); }
};

// The rules of a kind from a list of the library's table of limits (LibraryLimits(): each
// field's key, kind, range in steps, bytes, decimals, list elements, whether required and
// whether sent), with the tool's hints added to range errors. A "message" becomes a text with
// line breaks that may be empty, whose length the caller measures as the scale reads it back.
// Throws CliError(Failed) for a kind it does not know.
RecordRules RulesFromLimits(std::string what, std::string keyField, const Ordered& fields,
                            const std::map<std::string, std::string>& hints);

// Checks every record against the rules; each fault goes to `problems` (the caller adds its own
// checks and then calls problems.ThrowIfAny()). A field with a fault is left out of its record.
CheckedRecords CheckRecords(const InputFile& file, const RecordRules& rules, const CheckOptions& options,
                            FileProblems& problems);

// Adds a problem at a field of record i.
void AddProblem(FileProblems& problems, const CheckedRecords& checked, std::size_t i, const std::string& key,
                const std::string& message, const std::string& same = "");

}  // namespace kalto::cli
