// Nutrition on a handle: the table (up to 12 {"Name", "iUnit"}), the items' values and their
// clearing, checked against the tables of nutrient and nutrition limits
// (session/field_limits.hpp). Values are checked against the units of the table pushed last on
// this handle (none yet: whole numbers) and sent as the exact steps.
#include <array>

#include "records/nutrition.hpp"
#include "session/field_limits.hpp"
#include "session/scale_handle.hpp"

namespace kalto {
namespace {

static_assert(NutrientsPerTable == NutrientCount);

// The list under key, at most the table's elements, each checked as one field of its own.
const nlohmann::json* List(const nlohmann::json& object, const FieldReader& r, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    if (!it->is_array()) r.Fail(key, "not a list");
    const std::size_t elements = NutritionLimit(key).elements;
    if (it->size() > elements) r.Fail(key, "more than " + std::to_string(elements) + " elements");
    return &*it;
}

// Keeps the title's text beside the record, whose GroupTitle is only a pointer. That pointer is
// left unset until the cluster is built, because moving a short string into the vector can change
// the address of its characters.
struct ItemNutrition {
    PluNutritionRecord record{};
    std::string title;
};

ItemNutrition ReadItemNutrition(const nlohmann::json& object, std::size_t index, const NutritionUnits& units,
                                ScaleCodePage page, int32_t& number) {
    const std::string where = "nutrition item " + std::to_string(index + 1);
    const FieldReader r(object, where, {"LFCode", "GroupTitle", "isPrint", "percent", "value"});
    ItemNutrition out;
    const FieldLimit& item = NutritionLimit("LFCode");
    const FieldLimit& percentLimit = NutritionLimit("percent");
    const FieldLimit& valueLimit = NutritionLimit("value");
    out.record.LFCode = static_cast<int32_t>(r.Integer("LFCode", item.min, item.max, 0, item.required));
    number = out.record.LFCode;
    out.title = r.Text("GroupTitle", NutritionLimit("GroupTitle").bytes, page);
    const nlohmann::json* print = List(object, r, "isPrint");
    const nlohmann::json* percent = List(object, r, "percent");
    const nlohmann::json* value = List(object, r, "value");
    for (std::size_t k = 0; k < NutrientCount; ++k) {
        const std::string n = std::to_string(k + 1);
        if (print && k < print->size()) {
            out.record.isPrint[k] = FieldReader(nlohmann::json{{"isPrint" + n, (*print)[k]}}, where, {"isPrint" + n})
                                            .Truth("isPrint" + n)
                                        ? 1
                                        : 0;
        }
        if (percent && k < percent->size()) {
            const int64_t steps = FieldReader(nlohmann::json{{"percent" + n, (*percent)[k]}}, where, {"percent" + n})
                                      .Steps("percent" + n, percentLimit.decimals, percentLimit.min, percentLimit.max,
                                             "percent");
            // The packer truncates percent x 100: half a step above keeps the steps exact.
            out.record.percent[k] = (static_cast<double>(steps) + 0.5) / 100.0;
        }
        if (value && k < value->size()) {
            const std::string unitText = "unit code " + std::to_string(units[k]);
            const int64_t steps = FieldReader(nlohmann::json{{"value" + n, (*value)[k]}}, where, {"value" + n})
                                      .Steps("value" + n, NutrientValueDecimals(units[k]), valueLimit.min, valueLimit.max,
                                             unitText.c_str());
            // Sent with a factor of 1: the steps themselves.
            out.record.value[k] = static_cast<double>(steps);
        }
    }
    return out;
}

}  // namespace

int32_t ScaleHandle::NutritionTablePush(const char* json) {
    return Run([&](TCorvoComm& l) -> int32_t {
        const std::vector<nlohmann::json> records = ParseRecordArray(json, "nutrients");
        if (records.size() > NutrientsPerTable) {
            throw ShapeError("a nutrition table has at most " + std::to_string(NutrientsPerTable) + " nutrients");
        }
        std::array<std::string, NutrientsPerTable> names;
        NutritionTableCluster table{};
        const FieldLimit& name = NutrientLimit("Name");
        const FieldLimit& unit = NutrientLimit("iUnit");
        for (std::size_t i = 0; i < records.size(); ++i) {
            const FieldReader r(records[i], "nutrient " + std::to_string(i + 1), {"Name", "iUnit"});
            names[i] = r.Text("Name", name.bytes, options.codePage, name.required);
            table.Entries[i].iUnit = static_cast<uint8_t>(r.Integer("iUnit", unit.min, unit.max, 0, unit.required));
        }
        for (std::size_t i = 0; i < NutrientCount; ++i) table.Entries[i].Name = names[i].c_str();
        if (TransferNutritionTable(l, table, session.LastNutritionUnits) != 0) {
            return ExchangeFailure(l, "nutrition table push");
        }
        Progress(static_cast<int32_t>(records.size()), static_cast<int32_t>(records.size()));
        return static_cast<int32_t>(records.size());
    });
}

// Reads and checks all items first, then sends them in clusters. The session's units serve only
// the reading; the transfer gets units of its own, since scaling the steps again would multiply
// the values.
int32_t ScaleHandle::NutritionPush(const char* json) {
    return Run([&](TCorvoComm& l) -> int32_t {
        const std::vector<nlohmann::json> records = ParseRecordArray(json, "nutrition items");
        std::vector<ItemNutrition> items;
        items.reserve(records.size());
        UniqueKeys numbers("nutrition items", "LFCode");
        for (std::size_t i = 0; i < records.size(); ++i) {
            int32_t number = 0;
            items.push_back(ReadItemNutrition(records[i], i, session.LastNutritionUnits, options.codePage, number));
            numbers.Add(number, i);
        }
        const NutritionUnits exact{};  // factor 1 for every nutrient: the values are steps already
        const auto total = static_cast<int32_t>(items.size());
        for (std::size_t first = 0; first < items.size(); first += PluNutritionPerCluster) {
            // A fresh cluster for each round keeps records of the round before out of the unused
            // slots of the last one.
            PluNutritionCluster cluster{};
            for (std::size_t slot = 0; slot < PluNutritionPerCluster && first + slot < items.size(); ++slot) {
                cluster.Records[slot] = items[first + slot].record;
                // Safe to point into items here, as the vector no longer grows and outlives the
                // transfer.
                cluster.Records[slot].GroupTitle = items[first + slot].title.c_str();
            }
            if (TransferPluNutrition(l, cluster, exact) != 0) {
                // Names the first item of the failed cluster; the clusters sent before it are not
                // taken back.
                return ExchangeFailure(l, "nutrition push, item " + std::to_string(first + 1));
            }
            Progress(static_cast<int32_t>(std::min(items.size(), first + PluNutritionPerCluster)), total);
        }
        return total;
    });
}

// Leaves the session's LastNutritionUnits as it is, so later item pushes are still checked against
// the table pushed last.
int32_t ScaleHandle::NutritionClear() {
    return Run([&](TCorvoComm& l) -> int32_t {
        if (ClearPluNutrition(l) != 0) return ExchangeFailure(l, "nutrition clear");
        return KALTO_OK;
    });
}

}  // namespace kalto
