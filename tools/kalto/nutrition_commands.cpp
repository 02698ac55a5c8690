// kalto nutrition push-table|push|clear: the nutrient table and each item's nutrition values.
// The scale cannot return them, so these pushes have no --verify.
#include <CLI/CLI.hpp>

#include "records/nutrition_json.hpp"
#include "tools/kalto/command_shapes.hpp"
#include "tools/kalto/field_rules.hpp"
#include "tools/kalto/nutrition_push.hpp"

namespace kalto::cli {
namespace {

const RecordRules& TableRules() {
    static const RecordRules rules{"nutrient",
                                   {
                                       {FieldRule::Text, "Name", 0, 0, NutrientNameSize, false, false, ""},
                                       {FieldRule::Integer, "iUnit", 0, 255, 0, false, false, "the unit code"},
                                   }};
    return rules;
}

const RecordRules& ValueRules() {
    constexpr auto N = NutrientCount;
    static const RecordRules rules{
        "nutrition record",
        {
            {FieldRule::Integer, "LFCode", 1, 999999, 0, false, true, "the PLU number"},
            {FieldRule::Text, "GroupTitle", 0, 0, NutritionTitleSize, false, false, ""},
            {FieldRule::Array, "isPrint", 0, 1, 0, false, true, "", N},
            {FieldRule::Array, "percent", 0, 327, 0, false, true, "percent of the daily value", N},
            {FieldRule::Array, "value", 0, 65535, 0, false, true, "", N},
        }};
    return rules;
}

struct TablePlan {
    std::string ansiJson;
    NutritionUnits units{};  // the unit codes the table sets
};

struct ValuesPlan {
    std::vector<std::string> clusters;  // JSON texts of four records at most
    std::vector<int> lines;             // the file line each cluster starts on
    std::size_t count = 0;
    std::shared_ptr<TablePlan> table;  // sent first, for the units, when given
};

std::shared_ptr<TablePlan> MakeTablePlan(const std::string& path) {
    const CheckedRecords checked = CheckRecords(ReadInputFile(path), TableRules());
    if (checked.records.size() > NutrientCount)
        throw CliError(Exit::BadInput, path + ": the table holds " + std::to_string(NutrientCount) + " nutrients, the file has " +
                                           std::to_string(checked.records.size()));
    auto plan = std::make_shared<TablePlan>();
    plan->ansiJson = AnsiJsonArray(checked.records);
    for (std::size_t i = 0; i < checked.records.size(); ++i)
        plan->units[i] = static_cast<uint8_t>(checked.records[i].value("iUnit", 0));
    return plan;
}

void SendTable(ScaleSession& session, const TablePlan& plan, NutritionUnits& units) {
    if (TransferNutritionTableJson(session.Link(), plan.ansiJson.c_str(), units) != 0) session.Fail("nutrition table");
}

}  // namespace

PreparedPush PrepareNutritionTablePush(Context&, const std::string& file, bool) {
    auto plan = MakeTablePlan(file);
    return PreparedPush{"push the nutrition table",
                        [plan](ScaleSession& s, Progress*) {
                            NutritionUnits units{};
                            SendTable(s, *plan, units);
                        },
                        {}};
}

PreparedPush PrepareNutritionPush(Context& c, const std::string& file, const std::string& tableFile) {
    const CheckedRecords checked = CheckRecords(ReadInputFile(file), ValueRules());
    auto plan = std::make_shared<ValuesPlan>();
    for (std::size_t i = 0; i < checked.records.size(); i += PluNutritionPerCluster) {
        const auto begin = checked.records.begin() + static_cast<std::ptrdiff_t>(i);
        const auto end = checked.records.begin() +
                         static_cast<std::ptrdiff_t>(std::min(checked.records.size(), i + PluNutritionPerCluster));
        plan->clusters.push_back(AnsiJsonArray({begin, end}));
        plan->lines.push_back(checked.lines[i]);
    }
    plan->count = checked.records.size();
    if (!tableFile.empty()) {
        plan->table = MakeTablePlan(tableFile);
        // Each value goes as a 16-bit word of value x unit factor: it must fit.
        for (std::size_t r = 0; r < checked.records.size(); ++r) {
            const Ordered& values = checked.records[r]["value"];
            for (std::size_t k = 0; k < values.size(); ++k) {
                const int32_t factor = NutritionUnitFactor(plan->table->units[k]);
                if (values[k].is_number() && values[k].get<double>() * factor > 65535.0)
                    throw CliError(Exit::BadInput, Where(file, checked.lines[r]) + "field value entry " + std::to_string(k + 1) +
                                                       " is " + values[k].dump() + ", above " +
                                                       std::to_string(65535.0 / factor).substr(0, 6) + " for its unit");
            }
        }
    } else c.Note("no --table: values are sent unscaled (unit factor 1); give the nutrient table to scale them by its units");
    return PreparedPush{"push " + std::to_string(plan->count) + " nutrition records",
                        [plan](ScaleSession& s, Progress* progress) {
                            NutritionUnits units{};
                            if (plan->table) SendTable(s, *plan->table, units);
                            if (progress) progress->Begin("push nutrition", static_cast<int64_t>(plan->clusters.size()), "blocks");
                            for (std::size_t k = 0; k < plan->clusters.size(); ++k) {
                                if (TransferPluNutritionJson(s.Link(), plan->clusters[k].c_str(), units) != 0) {
                                    if (progress) progress->End(false);
                                    s.Fail("nutrition block " + std::to_string(k + 1) + " of " +
                                           std::to_string(plan->clusters.size()) + " (file line " +
                                           std::to_string(plan->lines[k]) + ")");
                                }
                                if (progress) progress->Update(static_cast<int64_t>(k + 1));
                            }
                            if (progress) progress->End(true);
                        },
                        {}};
}

void AddNutritionCommands(CLI::App& app, Context& ctx) {
    auto* nutrition = app.add_subcommand("nutrition", "nutrition table and values: push-table, push, clear");
    nutrition->require_subcommand(1);
    AddPushCommand(*nutrition, ctx, "push-table", "send the table of (up to) twelve nutrients: Name, iUnit",
                   "JSON array or CSV, nutrient 1 first", false, PrepareNutritionTablePush);
    auto tableFile = std::make_shared<std::string>();
    auto* push = AddPushCommand(
        *nutrition, ctx, "push", "send items' nutrition values: LFCode, GroupTitle, isPrint[12], percent[12], value[12]",
        "JSON array of objects", false,
        [tableFile](Context& c, const std::string& file, bool) { return PrepareNutritionPush(c, file, *tableFile); });
    push->add_option("--table", *tableFile, "send this nutrient table first; its units scale the values");

    AddSessionCommand(
        *nutrition, ctx, "clear", "empty the scale's item nutrition memory",
        [](ScaleSession& session) {
            if (ClearPluNutrition(session.Link()) != 0) session.Fail("nutrition clear");
        },
        "nutrition memory cleared");
}

}  // namespace kalto::cli
