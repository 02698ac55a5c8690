// The session's calls for hotkeys, label messages and nutrition over the handle API.
#include <algorithm>

#include "tools/kalto/record_output.hpp"
#include "tools/kalto/session.hpp"

namespace kalto::cli {
namespace {

// Copies at most the first `most` records into a JSON array; fewer, or none, give a shorter or
// empty array.
Ordered Only(std::span<const Ordered> records, std::size_t most) {
    Ordered out = Ordered::array();
    for (std::size_t i = 0; i < records.size() && i < most; ++i) out.push_back(records[i]);
    return out;
}

}  // namespace

ScaleResult<> ScaleClient::WriteHotkeyPage(int32_t page, const std::array<int32_t, KeysPerPage>& plus) {
    // Every key of the page, the empty ones too: the page is written whole.
    Ordered keys = Ordered::array();
    // Key numbers start at 1 and run on across the pages: with 84 keys a page, k = 0 on page 1 is
    // key 85.
    for (std::size_t k = 0; k < plus.size(); ++k)
        keys.push_back(
            Ordered{{"Key", page * static_cast<int32_t>(KeysPerPage) + static_cast<int32_t>(k) + 1}, {"PLU", plus[k]}});
    return Attempt([&](kaltodrv::Scale& s) { s.hotkeysPush(keys.dump()); });
}

// A pull that fails midway leaves the records received so far in keys, sorted, so the caller has
// to look at the result before using them.
ScaleResult<> ScaleClient::ReadHotkeys(std::vector<Ordered>& keys) {
    keys.clear();
    // Sink keeps only a reference to the RecordSink made here from the lambda. That temporary
    // lives until the end of the full expression, so the pull has to stay in the same expression.
    ScaleResult<> read = Attempt([&](kaltodrv::Scale& s) { s.hotkeysPull(Sink([&](Ordered&& key) { keys.push_back(key); })); });
    std::stable_sort(keys.begin(), keys.end(), [](const Ordered& a, const Ordered& b) { return a["Key"] < b["Key"]; });
    return read;
}

// The library takes messages as an array, so the single one is wrapped in an array of one.
ScaleResult<> ScaleClient::WriteMessage(int32_t number, const std::string& text) {
    const Ordered one = Ordered::array({Ordered{{"Number", number}, {"MsgText", text}}});
    return Attempt([&](kaltodrv::Scale& s) { s.messagesPush(one.dump()); });
}

ScaleResult<> ScaleClient::PullMessages(const RecordSink& each) {
    return Attempt([&](kaltodrv::Scale& s) { s.messagesPull(Sink(each)); });
}

ScaleResult<> ScaleClient::ClearMessages() {
    return Attempt([](kaltodrv::Scale& s) { s.messagesClear(); });
}

ScaleResult<> ScaleClient::WriteNutritionTable(const std::vector<Ordered>& nutrients) {
    // The file was checked against the table's size; the library refuses more, never cuts.
    const Ordered table = Only(nutrients, nutrients.size());
    return Attempt([&](kaltodrv::Scale& s) { s.nutritionTablePush(table.dump()); });
}

// Records past PluNutritionPerCluster are left out and the result does not tell, so a caller with
// more has to split them over several calls.
ScaleResult<> ScaleClient::WriteNutritionValues(std::span<const Ordered> records) {
    const Ordered block = Only(records, PluNutritionPerCluster);
    return Attempt([&](kaltodrv::Scale& s) { s.nutritionPush(block.dump()); });
}

ScaleResult<> ScaleClient::ClearNutrition() {
    return Attempt([](kaltodrv::Scale& s) { s.nutritionClear(); });
}

}  // namespace kalto::cli
