// Sales pull and the nutrition pushes end to end.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/run_cli.hpp"
#include "cli/temp_file.hpp"
#include "support/sim_fixture.hpp"
#include "tools/kalto/sample_sales.hpp"

namespace kalto::test {
namespace {

// The same records are pulled twice. The plain pull must leave them on the scale, or the second
// could not write count rows; the pull with --close then empties the list, which is why its size
// is saved first.
TEST(CliSales, PullWritesEveryRecordAndClosesOnlyWhenAsked) {
    SimScale sim;
    cli::LoadSampleData(sim.scale);
    const std::size_t count = sim.scale.memory.sales.records.size();
    ASSERT_GT(count, 2u);

    CliRun r = RunCli(At(sim.Address(), {"sales", "pull"}, sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), count);
    const auto first = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(first["LFCode"], 1001);
    EXPECT_EQ(first["Name"], "Bananas");
    EXPECT_EQ(sim.scale.memory.sales.closings, 0);

    const std::string csv = testing::TempDir() + "sales.csv";
    r = RunCli(At(sim.Address(), {"sales", "pull", "-o", csv, "--close"}, sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err;
    const auto rows = Lines(ReadText(csv));
    ASSERT_EQ(rows.size(), count + 1);  // the header and every sale
    EXPECT_NE(rows[0].find("LFCode"), std::string::npos);
    EXPECT_EQ(sim.scale.memory.sales.closings, 1);
    EXPECT_TRUE(sim.scale.memory.sales.records.empty());
}

// The pull asks for a close, but closing depends on the sales having been written: exit code 8
// reports the failed write, and the records stay for a later pull.
TEST(CliSales, SalesThatCannotBeWrittenAreNotClosed) {
    SimScale sim;
    cli::LoadSampleData(sim.scale);
    // No file can be made in a folder that does not exist: the sales stay on the scale.
    const CliRun r = RunCli(At(sim.Address(), {"sales", "pull", "-o", "/nonexistent/sales.csv", "--close"}, sim.Port()));
    EXPECT_EQ(r.code, 8) << r.err;
    EXPECT_EQ(sim.scale.memory.sales.closings, 0);
    EXPECT_FALSE(sim.scale.memory.sales.records.empty());
}

// Shared by both nutrition tests. iUnit sets how a value is stored: codes 1, 2 and 4 mean factors
// 1, 10 and 100, and with them the decimals and the largest value a nutrient can take.
const char* const Table = R"([{"Name": "Energy", "iUnit": 1}, {"Name": "Fat", "iUnit": 2}, {"Name": "Salt", "iUnit": 4}])";

TEST(CliNutrition, ValuesAreScaledByTheUnitsOfTheTableSentWithThem) {
    SimScale sim;
    const std::string table = WriteTemp("nut_table.json", Table);
    // The lists may differ in length: item 2001 gives two percents for three values, and item 2002
    // has two empty lists and no title, yet is stored.
    const std::string values = WriteTemp("nut_values.json", R"([
      {"LFCode": 2001, "GroupTitle": "per 100 g", "isPrint": [1, 1, 0], "percent": [20, 46.5], "value": [413, 32.3, 0.71]},
      {"LFCode": 2002, "isPrint": [], "percent": [], "value": [1]}
    ])");
    CliRun r = RunCli(At(sim.Address(), {"nutrition", "push", values, "--table", table}, sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err;
    // A reference into the simulator's memory, not a copy, so the clears counter read at the end
    // shows the later clear command.
    const auto& store = sim.scale.memory.nutrition;
    EXPECT_EQ(store.tablesReceived, 1);
    EXPECT_EQ(store.table[1].name, "Fat");
    ASSERT_EQ(store.plus.count(2001), 1u);
    const auto& item = store.plus.at(2001);
    EXPECT_EQ(item.title, "per 100 g");
    EXPECT_EQ(item.valueWords[0], 413);  // unit 1: factor 1
    EXPECT_EQ(item.valueWords[1], 323);  // unit 2: factor 10
    EXPECT_EQ(item.valueWords[2], 71);   // unit 4: factor 100
    EXPECT_EQ(store.plus.count(2002), 1u);

    ASSERT_EQ(RunCli(At(sim.Address(), {"nutrition", "clear", "--yes"}, sim.Port())).code, 0);
    EXPECT_EQ(store.clears, 1);
}

TEST(CliNutrition, FilesTheScaleCannotTakeAreRefused) {
    SimScale sim;
    const std::string table = WriteTemp("nut_table2.json", Table);
    // In nut1.json 700 passes as entry 2, where factor 10 makes it 7000, but as entry 3 it would
    // be 70000, above the 65535 that 655.35 times 100 gives. In nut7.json 2.5 is fine for unit 2,
    // so the message must name entry 3.
    struct Case {
        const char* name;
        const char* contents;
        const char* message;
    } cases[] = {
        {"nut1.json", R"([{"LFCode": 1, "isPrint": [1], "percent": [1], "value": [1, 700, 700]}])",
         "(value): entry 3 (700): above 655.35 for its unit"},
        {"nut2.csv", "LFCode,isPrint,percent,value\n1,1,1,1\n", "line 2 column 2 (isPrint): not a list"},
        {"nut3.json", R"([{"isPrint": [1], "percent": [1]}])", "(LFCode): missing"},
        {"nut4.json", R"([{"LFCode": 1, "isPrint": [1,1,1,1,1,1,1,1,1,1,1,1,1], "percent": [], "value": []}])",
         "(isPrint): has 13 entries, at most 12"},
        {"nut5.json", R"([{"LFCode": 1, "isPrint": [1], "percent": [-3], "value": [1]}])",
         "(percent): entry 1: -3 is outside 0.00 to 327.67"},
        {"nut6.json", R"([{"LFCode": 1, "value": [1.25]}])",
         "(value): entry 1 (1.25): more than 0 decimals for the unit code 1"},
        {"nut7.json", R"([{"LFCode": 1, "value": [1, 2.5, -0.5]}])", "(value): entry 3 (-0.5): below 0.00 for its unit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = RunCli(
            At(sim.Address(), {"nutrition", "push", WriteTemp(c.name, c.contents), "--table", table}, sim.Port()));
        EXPECT_EQ(r.code, 3);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    std::string thirteen = "[";
    // Builds the names N0 to N12, one more than the table's 12 places, with a comma before each
    // but the first; the closing bracket is added where the file is written.
    for (int i = 0; i < 13; ++i) thirteen += std::string(i ? "," : "") + "{\"Name\": \"N" + std::to_string(i) + "\"}";
    const CliRun r = RunCli(
        At(sim.Address(), {"nutrition", "push-table", WriteTemp("nut_13.json", thirteen + "]")}, sim.Port()));
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("the table holds 12 nutrients, the file has 13"), std::string::npos) << r.err;
    // One simulator serves the whole test, so this covers the refused items, the good table given
    // with them and the oversized table: files are checked before anything is sent.
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

}  // namespace
}  // namespace kalto::test
