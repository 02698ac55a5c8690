/*
 * Keeps each kind of store data as one checked set, in memory and as a JSON file in the data
 * folder. Import, Replace and Edit all lead to Keep: the new content goes to a temporary file,
 * runs through the push preparation of its kind, and only then takes the place of the kept file
 * and the records. A change that fails the check comes back as a CheckOutcome, while Prepare
 * throws, after checking the kept file once more for a push.
 */
#include "tools/console/working_sets.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/console/users.hpp"
#include "tools/kalto/push_kinds.hpp"

namespace kalto::console {
namespace {

// Flushing first brings out errors still held back by the stream's buffer, such as a full disk, so
// the one test covers opening, writing and flushing.
void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.flush();
    if (!out) throw cli::CliError(cli::Exit::LocalError, "cannot write " + path);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A kind whose checks need no other set.
decltype(SetKind::prepare) Alone(cli::PreparedPush (*prepare)(const cli::Context&, const std::string&,
                                                              const cli::CheckOptions&)) {
    return [prepare](const cli::Context& ctx, const std::string& file, const std::string&,
                     const cli::CheckOptions& options) { return prepare(ctx, file, options); };
}

}  // namespace

// Runs from the last dot: "Items.CSV" gives ".csv", "a.tar.gz" gives ".gz". Import compares it
// with its list before it becomes part of a path.
std::string Extension(const std::string& fileName) {
    const auto dot = fileName.rfind('.');
    if (dot == std::string::npos) return "";
    std::string ext = fileName.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// "C:\data\my items.csv" gives "my_items.csv", ".json" gives "upload.json", and an empty name or
// one ending in a slash gives "upload". The cut to 80 characters comes last and can take the
// extension with it.
std::string SafeName(const std::string& fileName) {
    const auto slash = fileName.find_last_of("/\\");
    std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    std::string out;
    for (char c : base) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-') ? c : '_';
    if (out.empty() || out[0] == '.') out = "upload" + out;
    return out.substr(0, 80);
}

// Built once, at the first call, and constant from then on, so the pointers FindSetKind hands out
// stay valid. A kind's name is also its file name: "items" is kept in items.json.
const std::vector<SetKind>& SetKinds() {
    static const std::vector<SetKind> kinds = {
        {"items", "LFCode", Alone(cli::PreparePluPush)},
        {"hotkeys", "Key", Alone(cli::PrepareHotkeyPush)},
        {"messages", "Number", Alone(cli::PrepareMessagePush)},
        {"nutrition-table", "", Alone(cli::PrepareNutritionTablePush)},
        // Each item's values, with the decimals of the kept table's units (sent first, as
        // `kalto nutrition push --table` sends it); without a table, whole numbers only.
        {"nutrition", "LFCode",
         [](const cli::Context& ctx, const std::string& file, const std::string& folder, const cli::CheckOptions& options) {
             const std::string table = folder + "/nutrition-table.json";
             return cli::PrepareNutritionPush(ctx, file, std::filesystem::exists(table) ? table : "", options);
         }},
    };
    return kinds;
}

const SetKind* FindSetKind(const std::string& name) {
    for (const SetKind& k : SetKinds()) {
        if (k.name == name) return &k;
    }
    return nullptr;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // An empty `from` would be found at every position and the loop would never end.
    if (from.empty()) return text;
    // The search goes on behind the inserted text, so "a" to "aa" turns "aba" into "aabaa" and
    // stops.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Without a kept file the set starts empty. A file that is there must pass the same check as a new
// change, or the constructor throws with every problem listed.
WorkingSet::WorkingSet(SetKind k, std::string f, std::string s)
    : kind(std::move(k)), folder(std::move(f)), settingsPath(std::move(s)) {
    const std::string kept = folder + "/" + kind.name + ".json";
    if (!std::filesystem::exists(kept)) return;
    cli::PreparedPush prepared;
    const CheckOutcome outcome = Check(kept, kind.name + ".json", settingsPath, &prepared);
    if (!outcome.ok) {
        std::string text;
        for (const auto& p : outcome.problems) text += p + "\n";
        throw cli::CliError(cli::Exit::BadInput,
                            text + "the console keeps its " + kind.name + " there: fix or remove the file");
    }
    records = prepared.records;
}

Ordered WorkingSet::Records() const {
    std::lock_guard<std::mutex> lock(mutex);
    Ordered out = Ordered::array();
    for (const Ordered& r : records) out.push_back(r);
    return out;
}

uint64_t WorkingSet::Version() const {
    std::lock_guard<std::mutex> lock(mutex);
    return version;
}

std::size_t WorkingSet::Size() const {
    std::lock_guard<std::mutex> lock(mutex);
    return records.size();
}

// Takes no lock itself: Keep and Prepare call it with the mutex held. A CliError becomes ok =
// false with its lines as problems, and `prepared` is then left untouched; other exceptions pass
// through.
CheckOutcome WorkingSet::Check(const std::string& path, const std::string& shownName, const std::string& settings,
                               cli::PreparedPush* prepared) const {
    std::ostringstream out, notes;
    cli::Context ctx(out, notes);
    ctx.settingsPath = settings;
    CheckOutcome outcome;
    try {
        cli::PreparedPush p = kind.prepare(ctx, path, folder, cli::CheckOptionsFor(ctx));
        outcome.what = p.what;
        if (prepared) *prepared = std::move(p);
    } catch (const cli::CliError& e) {
        outcome.ok = false;
        // The path may be that of a temporary file with a random name, so the name the user knows
        // replaces it. The line about nothing being sent is dropped, as a check sends nothing
        // anyway.
        for (const std::string& line : Lines(ReplaceAll(e.what(), path, shownName))) {
            if (line.rfind("nothing was sent", 0) != 0) outcome.problems.push_back(line);
        }
    }
    for (const std::string& line : Lines(ReplaceAll(notes.str(), path, shownName))) outcome.notes.push_back(line);
    return outcome;
}

// Needs the mutex held by the caller. Removes the file at checkedPath whether the check refuses it
// or the set is kept.
CheckOutcome WorkingSet::Keep(const std::string& checkedPath, const std::string& shownName) {
    cli::PreparedPush prepared;
    CheckOutcome outcome = Check(checkedPath, shownName, settingsPath, &prepared);
    if (!outcome.ok) {
        std::filesystem::remove(checkedPath);
        return outcome;
    }
    Ordered all = Ordered::array();
    for (const Ordered& r : prepared.records) all.push_back(r);
    const std::string kept = folder + "/" + kind.name + ".json";
    const std::string temporary = kept + ".new";
    // Written beside the kept file and renamed over it, so a failed write leaves the old set
    // whole. The records and the version change only after the rename, which keeps memory in step
    // with the file if it throws.
    WriteFile(temporary, all.dump(1, ' ', false, Ordered::error_handler_t::replace) + "\n");
    std::filesystem::rename(temporary, kept);
    std::filesystem::remove(checkedPath);
    records = std::move(prepared.records);
    ++version;
    return outcome;
}

CheckOutcome WorkingSet::Import(const std::string& fileName, const std::string& content) {
    const std::string ext = Extension(fileName);
    if (ext != ".csv" && ext != ".json" && ext != ".jsonl") {
        CheckOutcome refused;
        refused.ok = false;
        refused.problems.push_back(SafeName(fileName) + ": a file of " + kind.name + " is .csv, .json or .jsonl");
        return refused;
    }
    std::lock_guard<std::mutex> lock(mutex);
    const std::string checked = folder + "/upload-" + RandomHex(8) + ext;
    WriteFile(checked, content);
    return Keep(checked, SafeName(fileName));
}

CheckOutcome WorkingSet::Replace(const Ordered& all) {
    if (!all.is_array()) {
        CheckOutcome refused;
        refused.ok = false;
        refused.problems.push_back("the " + kind.name + " come as a JSON array of records");
        return refused;
    }
    std::lock_guard<std::mutex> lock(mutex);
    const std::string checked = folder + "/edit-" + RandomHex(8) + ".json";
    WriteFile(checked, all.dump(1, ' ', false, Ordered::error_handler_t::replace));
    return Keep(checked, "the edited " + kind.name);
}

CheckOutcome WorkingSet::Edit(const Ordered& key, const Ordered& fields) {
    CheckOutcome refused;
    refused.ok = false;
    if (kind.keyField.empty() || !fields.is_object()) {
        refused.problems.push_back("an edit names the record's " + (kind.keyField.empty() ? "place" : kind.keyField) +
                                   " and an object of fields");
        return refused;
    }
    Ordered all = Records();
    Ordered* target = nullptr;
    for (Ordered& r : all) {
        // Keys compare as JSON values, so the number 7 does not match the text "7". With several
        // matches the last one is taken.
        if (r.contains(kind.keyField) && r[kind.keyField] == key) target = &r;
    }
    if (!target) {
        refused.problems.push_back(kind.keyField + " " + key.dump() + ": no such record");
        return refused;
    }
    // Fields not named stay as they are, new ones are added, and a null is stored as null. Replace
    // then checks the whole set, so one bad field refuses the edit.
    for (const auto& [field, value] : fields.items()) (*target)[field] = value;
    return Replace(all);
}

cli::PreparedPush WorkingSet::Prepare(const std::string& settings) const {
    std::lock_guard<std::mutex> lock(mutex);
    if (records.empty()) throw cli::CliError(cli::Exit::BadInput, "no " + kind.name + " to send: import a file first");
    // Prepared from the file again because the caller's settings may differ from those the set was
    // kept with. The lock stays held, so Keep cannot swap the file during the check.
    const std::string kept = folder + "/" + kind.name + ".json";
    cli::PreparedPush prepared;
    const CheckOutcome outcome = Check(kept, kind.name + ".json", settings, &prepared);
    if (!outcome.ok) {
        std::string text;
        for (const auto& p : outcome.problems) text += p + "\n";
        throw cli::CliError(cli::Exit::BadInput, text + "nothing was sent");
    }
    return prepared;
}

}  // namespace kalto::console
