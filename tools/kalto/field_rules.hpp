#pragma once
// What each kind of record may hold, checked for every record of an input file before the
// first frame goes out: the field's type, its range (what the scale's field can carry) and
// whether it must be there. CSV texts become numbers here.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tools/kalto/input_file.hpp"

namespace kalto::cli {

struct FieldRule {
    enum Type { Integer, Text, Number, Array } type = Integer;
    std::string key;
    int64_t min = std::numeric_limits<int32_t>::min();
    int64_t max = std::numeric_limits<int32_t>::max();
    std::size_t maxBytes = 0;  // Text: bytes in the scale's code page; 0 for no limit
    bool digitsOnly = false;   // Text
    bool required = false;     // present (and, for Text, not empty)
    std::string hint;          // added to a range error ("prices in cents: 249 for 2.49")
    std::size_t maxItems = 0;  // Array: at most this many numbers or true/false, each within min..max
};

struct RecordRules {
    std::string what;  // "item", "message"
    std::vector<FieldRule> fields;
    const FieldRule* Find(const std::string& key) const;
};

struct CheckedRecords {
    std::vector<Ordered> records;  // typed, keys in file order, unknown keys dropped
    std::vector<int> lines;
    std::vector<std::string> ignoredKeys;  // keys no rule names, in order of first sight
};

// Throws CliError(BadInput) "FILE line N: field Z ..." for the first fault.
CheckedRecords CheckRecords(const InputFile& file, const RecordRules& rules);

// The records as one JSON array text in the host's 8-bit code page, for the record readers.
std::string AnsiJsonArray(const std::vector<Ordered>& records);

}  // namespace kalto::cli
