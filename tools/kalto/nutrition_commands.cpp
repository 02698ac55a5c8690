// kalto nutrition push-table|push|clear: the nutrient table and each item's nutrition values.
// The scale cannot return them, so these pushes have no --verify.
#include <CLI/CLI.hpp>
#include <array>
#include <cmath>

#include "tools/kalto/scale_limits.hpp"
#include "tools/kalto/decimal_text.hpp"
#include "tools/kalto/push_kinds.hpp"

namespace kalto::cli {
namespace {

const Noun Records{"record", "records"};
// GatherNumberedColumns puts a column number after each of these names, so they must match the
// list fields in ValueRules.
const char* const ListKeys[] = {"isPrint", "percent", "value"};

// The library's tables of nutrient and nutrition limits, with the tool's words for range errors.
const RecordRules& TableRules() {
    static const RecordRules rules = RulesFromLimits("nutrient", "", LibraryLimits().at("nutrients"),
                                                     {{"iUnit", "the unit code"}});
    return rules;
}

const RecordRules& ValueRules() {
    static const RecordRules rules = RulesFromLimits("nutrition record", "LFCode", LibraryLimits().at("nutrition"),
                                                     {{"LFCode", "the item number"},
                                                      {"percent", "percent of the daily value"}});
    return rules;
}

std::size_t NutrientsPerTable() { return LibraryLimits().at("nutrientsPerTable").get<std::size_t>(); }

// A CSV row spreads the lists over numbered columns (isPrint1 .. isPrint12): gather them.
void GatherNumberedColumns(InputFile& file) {
    for (InputRecord& record : file.records) {
        if (!record.fromCsv) continue;
        for (const char* list : ListKeys) {
            Ordered values = Ordered::array();
            std::size_t used = 0;
            for (std::size_t k = NutrientsPerTable(); k >= 1; --k) {
                const std::string key = list + std::to_string(k);
                const auto place = record.places.find(key);
                if (place != record.places.end()) record.places[list] = place->second;
                if (!record.object.contains(key)) continue;
                used = std::max(used, k);
                if (values.size() < k) values.get_ref<Ordered::array_t&>().resize(k, Ordered(0));
                values[k - 1] = record.object[key];
                record.object.erase(key);
            }
            if (used > 0) record.object[list] = values;
        }
    }
}

// Decimals a value may have with its nutrient's unit code, as the library lists them (the codes
// it does not list: none).
int ValueDecimals(uint8_t unitCode) {
    for (const Ordered& u : LibraryLimits().at("nutrientValueDecimals")) {
        if (u.value("iUnit", -1) == unitCode) return u.value("decimals", 0);
    }
    return 0;
}

struct TablePlan {
    std::vector<Ordered> nutrients;
    std::vector<uint8_t> units;  // one per nutrient of the table
};

std::shared_ptr<TablePlan> MakeTablePlan(const std::string& path, const CheckOptions& options) {
    FileProblems problems(path);
    const CheckedRecords checked = CheckRecords(ReadInputFile(path, options.separator), TableRules(), options, problems);
    const std::size_t most = NutrientsPerTable();
    if (checked.records.size() > most)
        problems.Add(checked.Line(most), 0, "",
                     "the table holds " + std::to_string(most) + " nutrients, the file has " +
                         std::to_string(checked.records.size()));
    problems.ThrowIfAny();
    auto plan = std::make_shared<TablePlan>();
    plan->nutrients = checked.records;
    plan->units.assign(most, 0);  // the nutrients the file does not reach are sent with unit 0
    for (std::size_t i = 0; i < checked.records.size(); ++i)
        plan->units[i] = static_cast<uint8_t>(checked.records[i].value("iUnit", 0));
    return plan;
}

void SendTable(ScaleClient& session, const TablePlan& plan) {
    session.Require(session.WriteNutritionTable(plan.nutrients), "nutrition table");
}

}  // namespace

PreparedPush PrepareNutritionTablePush(const Context&, const std::string& file, const CheckOptions& options) {
    auto plan = MakeTablePlan(file, options);
    return PreparedPush{"the nutrition table (" +
                            Noun{"nutrient", "nutrients"}.Count(static_cast<int64_t>(plan->nutrients.size())) + ")",
                        [plan](ScaleClient& s, Progress*) { SendTable(s, *plan); },
                        {},
                        plan->nutrients};
}

PreparedPush PrepareNutritionPush(const Context& ctx, const std::string& path, const std::string& tableFile,
                                  const CheckOptions& options) {
    std::shared_ptr<TablePlan> table = tableFile.empty() ? nullptr : MakeTablePlan(tableFile, options);
    InputFile file = ReadInputFile(path, options.separator);
    GatherNumberedColumns(file);
    FileProblems problems(path);
    const CheckedRecords checked = CheckRecords(file, ValueRules(), options, problems);
    // Each value goes as a word of value x its unit's factor: exact, and within the table's steps.
    const FieldRule& valueRule = *ValueRules().Find("value");
    for (std::size_t r = 0; r < checked.records.size(); ++r) {
        if (!checked.records[r].contains("value")) continue;
        const Ordered& values = checked.records[r]["value"];
        for (std::size_t k = 0; k < values.size(); ++k) {
            const uint8_t unit = table && k < table->units.size() ? table->units[k] : 0;
            const int decimals = ValueDecimals(unit);
            const auto steps = ExactSteps(values[k].get<double>(), decimals);
            const std::string which = "entry " + std::to_string(k + 1) + " (" + values[k].dump() + "): ";
            if (!steps)
                AddProblem(problems, checked, r, "value",
                           which + "more than " + std::to_string(decimals) + " decimals for the unit code " +
                               std::to_string(unit) + (table ? "" : " (no --table: values are whole numbers)"));
            else if (*steps > valueRule.max || *steps < valueRule.min)
                AddProblem(problems, checked, r, "value",
                           which + (*steps > valueRule.max ? "above " : "below ") +
                               FixedText(static_cast<double>(*steps > valueRule.max ? valueRule.max : valueRule.min) /
                                             std::pow(10.0, decimals),
                                         decimals) +
                               " for its unit");
        }
    }
    problems.ThrowIfAny();
    if (!table)
        ctx.Note("no --table: the values go as whole numbers of their nutrients' units (the table sets the decimals)");
    auto records = std::make_shared<std::vector<Ordered>>(checked.records);
    auto lines = std::make_shared<std::vector<int>>();
    for (std::size_t i = 0; i < checked.records.size(); ++i) lines->push_back(checked.Line(i));
    PreparedPush p;
    p.what = Noun{"nutrition record", "nutrition records"}.Count(static_cast<int64_t>(records->size()));
    p.records = checked.records;
    p.push = [records, lines, table](ScaleClient& session, Progress* progress) {
        if (table) SendTable(session, *table);
        BlockedSend send;
        send.label = "push nutrition";
        send.unit = Records;
        send.total = records->size();
        send.blockSize = PluNutritionPerCluster;
        send.send = [&](std::size_t first, std::size_t n) {
            return session.WriteNutritionValues(std::span<const Ordered>(*records).subspan(first, n));
        };
        send.where = [&](std::size_t first, std::size_t n) {
            return "nutrition records " + std::to_string(first + 1) + " to " + std::to_string(first + n) + " (file line " +
                   std::to_string((*lines)[first]) + ")";
        };
        send.leftIfStopped = "the scale holds a mix of new and earlier nutrition values";
        SendInBlocks(session, progress, send);
    };
    return p;
}

void AddNutritionCommands(CLI::App& app, Context& ctx) {
    auto* nutrition = app.add_subcommand("nutrition", "nutrition: push-table, push, clear");
    nutrition->require_subcommand(1);
    AddPushCommand(*nutrition, ctx, "push-table", "send the table of up to 12 nutrients",
                   "nutrient table: .json, .jsonl or .csv", false, PrepareNutritionTablePush);
    auto tableFile = std::make_shared<std::string>();
    auto* push = AddPushCommand(*nutrition, ctx, "push", "send items' nutrition values",
                                "nutrition values: .json, .jsonl or .csv", false,
                                [tableFile](const Context& c, const std::string& file, const CheckOptions& o) {
                                    return PrepareNutritionPush(c, file, *tableFile, o);
                                });
    push->add_option("--table", *tableFile, "send this table first (its units: the decimals)");

    AddSessionCommand(
        *nutrition, ctx, "clear", "empty the items' nutrition (asks first)",
        [](ScaleClient& session) { session.Require(session.ClearNutrition(), "nutrition clear"); },
        "nutrition memory cleared", "Empty the item nutrition memory");
}

}  // namespace kalto::cli
