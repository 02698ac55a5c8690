/*
 * Turns a JSON array into a fixed-size cluster and hands it to the matching binary transfer, whose
 * result is returned unchanged. Both functions parse first and then fill the slots in array order,
 * so a failure while reading returns -1 before anything goes to the scale. The table transfer
 * takes its units by writable reference, while the PLU transfer only reads them.
 */
#include "records/nutrition_json.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "codec/json_reader.hpp"

namespace kalto {
namespace {

constexpr const char* RequiredArrays[] = {"isPrint", "percent", "value"};

// A text cut to `size` bytes, zero-terminated in its buffer.
template <std::size_t N>
const char* CutInto(std::array<char, N>& buffer, const std::string& text) {
    buffer.fill(0);
    std::copy_n(text.begin(), std::min(text.size(), N - 1), buffer.begin());
    return buffer.data();
}

}  // namespace

int32_t TransferNutritionTableJson(TCorvoComm& link, const char* json, NutritionUnits& lastUnits) {
    JsonObjectArray entries;
    if (entries.Parse(json) != JsonReadStatus::Ok) return -1;
    NutritionTableCluster table{};
    // The entries hold bare pointers into these buffers, so the buffers stand outside the loop and
    // last until the transfer returns.
    std::array<std::array<char, NutrientNameSize + 1>, NutrientCount> names{};
    for (std::size_t i = 0; i < std::min(entries.Size(), NutrientCount); ++i) {
        const JsonObject e = entries.Element(i);
        table.Entries[i].Name = CutInto(names[i], e.GetText("Name"));
        // Keeps the low byte: 258 becomes 2 and -1 becomes 255.
        table.Entries[i].iUnit = static_cast<uint8_t>(e.GetInteger("iUnit") & 0xFF);
    }
    return TransferNutritionTable(link, table, lastUnits);
}

int32_t TransferPluNutritionJson(TCorvoComm& link, const char* json, const NutritionUnits& units) {
    JsonObjectArray entries;
    if (entries.Parse(json) != JsonReadStatus::Ok) return -1;
    PluNutritionCluster cluster{};
    std::array<std::array<char, NutritionTitleSize + 1>, PluNutritionPerCluster> titles{};
    for (std::size_t i = 0; i < std::min(entries.Size(), PluNutritionPerCluster); ++i) {
        const JsonObject e = entries.Element(i);
        for (const char* key : RequiredArrays) {
            // Checked only for the entries that are read: a fifth entry without "value" goes
            // unnoticed.
            if (!e.HasArray(key)) return -1;
        }
        PluNutritionRecord& r = cluster.Records[i];
        r.GroupTitle = CutInto(titles[i], e.GetText("GroupTitle"));
        r.LFCode = static_cast<int32_t>(static_cast<uint32_t>(e.GetInteger("LFCode")));
        for (std::size_t k = 0; k < NutrientCount; ++k) {
            r.isPrint[k] = e.GetArrayTruth("isPrint", k) ? 1 : 0;
            r.percent[k] = e.GetArrayNumber("percent", k);
            r.value[k] = e.GetArrayNumber("value", k);
        }
    }
    return TransferPluNutrition(link, cluster, units);
}

}  // namespace kalto
