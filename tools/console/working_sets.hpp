#pragma once
// The store's data as the console keeps it between pushes: the items, the hotkeys, the label
// messages, the nutrition table and the items' nutrition values, each a JSON file in the console's data folder. Every change
// (an import, an edit in place, a whole new set) is checked by the very checks of the kalto
// tool's pushes before it is kept; a set that fails keeps what it had, and the answer names
// every fault with its line and column.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/kalto/push_support.hpp"

namespace kalto::console {

using cli::Ordered;

struct SetKind {
    std::string name;      // "items"
    std::string keyField;  // "LFCode"; empty: none (the nutrition table, in order)
    // The tool's push of this kind, prepared from a checked file; `folder` holds the other kept
    // sets (the items' nutrition values take their decimals from the kept nutrition table).
    std::function<cli::PreparedPush(const cli::Context&, const std::string& file, const std::string& folder,
                                    const cli::CheckOptions&)>
        prepare;
};
const std::vector<SetKind>& SetKinds();
const SetKind* FindSetKind(const std::string& name);

// What a check found: nothing (ok), or one line per fault ("items.csv line 3 column 2 (Name): ...").
struct CheckOutcome {
    bool ok = true;
    std::vector<std::string> problems;
    std::vector<std::string> notes;  // what the tool would note (fields left out ...)
    std::string what;                // "12 items"
};

class WorkingSet {
public:
    WorkingSet(SetKind kind, std::string folder, std::string settingsPath);

    const SetKind& Kind() const { return kind; }
    // The records as kept; the version counts changes (the pages reload when it moved).
    Ordered Records() const;
    uint64_t Version() const;
    std::size_t Size() const;

    // A whole file as uploaded: `fileName` names its form (.csv, .json, .jsonl) and the faults.
    CheckOutcome Import(const std::string& fileName, const std::string& content);
    // Every record at once (a JSON array), as the pages send an edited set.
    CheckOutcome Replace(const Ordered& records);
    // One record's fields changed (in place): the record whose key is `key`.
    CheckOutcome Edit(const Ordered& key, const Ordered& fields);

    // The push of the kept set, prepared with a settings file (throws CliError when nothing is kept).
    cli::PreparedPush Prepare(const std::string& settingsPath) const;

private:
    CheckOutcome Check(const std::string& path, const std::string& shownName, const std::string& settingsPath,
                       cli::PreparedPush* prepared) const;
    CheckOutcome Keep(const std::string& checkedPath, const std::string& shownName);

    SetKind kind;
    std::string folder;
    std::string settingsPath;
    mutable std::mutex mutex;
    std::vector<Ordered> records;
    uint64_t version = 0;
};

// An uploaded file's extension, in lower case (".csv"; empty: none).
std::string Extension(const std::string& fileName);
// Only the last part of an uploaded name, in letters, digits, '.', '_' and '-': no folders.
std::string SafeName(const std::string& fileName);
// Replaces every occurrence of `from` in `text` by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);

}  // namespace kalto::console
