// Files as spreadsheets write them: comma, semicolon or tab between the columns (found from the
// header row, or --separator), decimal commas where the columns are not separated by commas,
// quoted cells, rows of empty cells at the end; and the CSV a European spreadsheet opens with a
// double click (--excel: a byte order mark, ';' and decimal commas), which pushes back as it is.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/run_cli.hpp"
#include "cli/temp_file.hpp"
#include "support/sim_fixture.hpp"

namespace kalto::test {
namespace {

// Item 1, 2 and 3 as the pushes below send them: name and price.
const char* const Expected[][2] = {{"Pâté \"maison\"", "2.49"}, {"Brie; ripe", "12.5"}, {"Äpfel", "1"}};

// Pulls the items back and compares them by position with Expected. A failed ASSERT returns from
// this function alone, so the caller's loop still goes on to its next file.
void ExpectTheThreeItems(SimScale& sim, const std::string& file) {
    SimScale other;
    const CliRun pulled = RunCli(At(sim.Address(), {"plu", "pull", "--format", "jsonl"}, sim.Port()));
    ASSERT_EQ(pulled.code, 0) << pulled.err;
    const auto lines = Lines(pulled.out);
    ASSERT_EQ(lines.size(), 3u) << file << "\n" << pulled.out;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto item = nlohmann::json::parse(lines[i]);
        EXPECT_EQ(item["Name"], Expected[i][0]) << file;
        // Compares the number's JSON text: 12.50 or 12,50 in a file must come back as 12.5, and 1
        // as 1, not 1.0.
        EXPECT_EQ(item["UnitPrice"].dump(), Expected[i][1]) << file;
    }
}

// Four files leave the separator to be found, and ss_forced.dat names it. The rows of bare
// separators at the end must add no item, or the pull would give more than three lines. In
// ss_tab.txt the quotes around maison are plain characters, as the cell does not begin with one,
// and 2,49 stands beside 12.50: both decimal marks are taken.
TEST(CliSpreadsheet, CommaSemicolonAndTabFilesGiveTheSameItems) {
    const struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> extra;
    } cases[] = {
        {"ss_comma.csv", "LFCode,Name,UnitPrice\n1,\"Pâté \"\"maison\"\"\",2.49\n2,Brie; ripe,12.50\n3,Äpfel,1\n,,\n,,\n", {}},
        {"ss_semicolon.csv",
         "LFCode;Name;UnitPrice\r\n1;\"Pâté \"\"maison\"\"\";2,49\r\n2;\"Brie; ripe\";12,50\r\n3;Äpfel;1\r\n;;\r\n",
         {}},
        {"ss_tab.txt", "LFCode\tName\tUnitPrice\n1\tPâté \"maison\"\t2,49\n2\tBrie; ripe\t12.50\n3\tÄpfel\t1\n\t\t\n", {}},
        {"ss_bom_semicolon.csv",
         "\xEF\xBB\xBFLFCode;Name;UnitPrice\n1;\"Pâté \"\"maison\"\"\";2,49\n2;Brie, ripe;12,5\n3;Äpfel;1\n",
         {}},
        {"ss_forced.dat",
         "LFCode\tName\tUnitPrice\n1\t\"Pâté \"\"maison\"\"\"\t2,49\n2\tBrie; ripe\t12,50\n3\tÄpfel\t1\n",
         {"--separator", "tab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new simulator for each file, so items left by an earlier one cannot make a later one
        // pass.
        SimScale sim;
        std::vector<std::string> args = {"plu", "push", WriteTemp(c.name, c.text)};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CliRun r = RunCli(At(sim.Address(), args, sim.Port()));
        ASSERT_EQ(r.code, 0) << r.err;
        if (std::string(c.name) == "ss_bom_semicolon.csv") {
            EXPECT_EQ(sim.scale.memory.plus.Records().size(), 3u);
            continue;  // its item 2 is named "Brie, ripe"
        }
        ExpectTheThreeItems(sim, c.name);
    }
}

TEST(CliSpreadsheet, DecimalCommasOnlyWhereCommasDoNotSeparate) {
    SimScale sim;
    const struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> extra;
        const char* message;
    } cases[] = {
        {"ssd_comma.csv",
         "LFCode,Name,UnitPrice\n1,A,\"2,49\"\n",
         {},
         "line 2 column 3 (UnitPrice): not a number: \"2,49\" (the decimal point is '.'"},
        {"ssd_two.csv", "LFCode;Name;UnitPrice\n1;A;2,4,9\n", {}, "line 2 column 3 (UnitPrice): not a number: \"2,4,9\""},
        {"ssd_both.csv", "LFCode;Name;UnitPrice\n1;A;2.4,9\n", {}, "not a number: \"2.4,9\""},
        {"ssd_empty.csv", "LFCode;Name;UnitPrice\n1;A;2,49\n;;\n2;;1\n", {}, "line 4 column 2 (Name): missing"},
        {"ssd_badsep.csv", "LFCode,Name\n1,A\n", {"--separator", "|"}, "--separator must be ',', ';' or tab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"plu", "push", WriteTemp(c.name, c.text)};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CliRun r = RunCli(At(sim.Address(), args, sim.Port()));
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The good first item of ssd_empty.csv is not sent either: one bad row stops the push before
    // it talks to the scale.
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

// The items enter sim as JSON, leave it as a spreadsheet file and go unedited into again, so a
// format that push cannot read back fails here.
TEST(CliSpreadsheet, ExcelCsvHasABomSemicolonsAndDecimalCommasAndPushesBack) {
    SimScale sim, again;
    const std::string source = WriteTemp("ss_source.json",
                                         R"([{"LFCode": 1, "Name": "Käse, alt", "UnitPrice": 12.5, "WeightUnit": 4, "Tare": 0.005},
            {"LFCode": 2, "Name": "Brot; dunkel", "UnitPrice": 3, "WeightUnit": 4}])");
    ASSERT_EQ(RunCli(At(sim.Address(), {"plu", "push", source}, sim.Port())).code, 0);
    for (const std::vector<std::string> how : {std::vector<std::string>{"--excel"}, {"--format", "excel-csv"}}) {
        SCOPED_TRACE(how.back());
        const std::string path = testing::TempDir() + "ss_excel.csv";
        std::vector<std::string> args = {"plu", "pull", "-o", path, "--force"};  // the second replaces the first
        args.insert(args.end(), how.begin(), how.end());
        CliRun r = RunCli(At(sim.Address(), args, sim.Port()));
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string text = ReadText(path);
        // Fatal on a mismatch, because the next step drops these three bytes before splitting the
        // rows.
        ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
        const auto rows = Lines(text.substr(3));
        ASSERT_EQ(rows.size(), 3u) << text;
        EXPECT_EQ(rows[0].rfind("LFCode;Name;Code;UnitPrice;", 0), 0u) << rows[0];
        // The comma in the name needs no quotes here, since ';' separates the columns; the
        // semicolon in the next row's name does. The price is written with two decimals and the
        // tare with three, so 12.5 becomes 12,50.
        EXPECT_EQ(rows[1].rfind("1;Käse, alt;;12,50;4;0;0,005;0,000;0;0;", 0), 0u) << rows[1];
        EXPECT_EQ(rows[2].rfind("2;\"Brot; dunkel\";;3,00;4;", 0), 0u) << rows[2];
        // Rows end in CRLF, and Lines leaves the carriage return on the row.
        EXPECT_EQ(rows[2].back(), '\r');
        r = RunCli(At(again.Address(), {"plu", "push", path, "--verify"}, again.Port()));
        EXPECT_EQ(r.code, 0) << r.err << r.out;
    }
    // To stdout too.
    const CliRun r = RunCli(At(sim.Address(), {"plu", "pull", "--excel"}, sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("\xEF\xBB\xBFLFCode;", 0), 0u);
}

}  // namespace
}  // namespace kalto::test
