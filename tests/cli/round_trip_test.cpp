// What a pull writes, a push takes back unchanged: push a file to one scale, pull it, push the
// pull to a second scale, pull again; the two pulled files are the same, byte for byte, in
// every form (JSON, JSON lines, CSV). Through the built kalto program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/binary_run.hpp"
#include "cli/run_cli.hpp"
#include "cli/temp_file.hpp"
#include "support/sim_fixture.hpp"

namespace kalto::test {
namespace {

using Json = nlohmann::ordered_json;

// Puts the flags that reach this simulated scale before the command's own arguments, with a retry
// interval of 60 so a lost answer costs little time.
std::vector<std::string> At(const SimScale& sim, std::vector<std::string> args) {
    std::vector<std::string> all = {"-q", "--udp", sim.Address(), "--port", std::to_string(sim.Port()), "--retry-interval",
                                    "60"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// Numbers and booleans go out as JSON writes them. A string is quoted when it holds a comma, a
// quote or a line break, or when a space stands at either end, as in " Jamón serrano". The empty
// check must come before front() and back(), which need at least one character.
std::string CsvCell(const Json& v) {
    if (!v.is_string()) return v.dump();
    const std::string t = v.get<std::string>();
    if (t.find_first_of(",\"\r\n") == std::string::npos && (t.empty() || (t.front() != ' ' && t.back() != ' '))) return t;
    std::string out = "\"";
    // A quote inside a quoted cell is doubled: "fraîche" with its quotes becomes ""fraîche"".
    for (char c : t) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// The records of a JSON array written in one of the three forms.
std::string InForm(const Json& records, const std::string& form) {
    if (form == "json") return records.dump(2);
    std::string text;
    if (form == "jsonl") {
        for (const Json& r : records) text += r.dump() + "\n";
        return text;
    }
    // The records do not all have the same keys, so the header is the union of them in order of
    // first appearance. In Items, PackageWeight comes from the second record and so stands after
    // Deptment, the last key of the first.
    std::vector<std::string> header;
    for (const Json& r : records)
        for (const auto& [k, v] : r.items())
            if (std::find(header.begin(), header.end(), k) == header.end()) header.push_back(k);
    for (std::size_t i = 0; i < header.size(); ++i) text += (i ? "," : "") + header[i];
    text += "\r\n";
    for (const Json& r : records) {
        // A record without a column's key gets an empty cell, which keeps the later cells under
        // their own headers; item 2002 has no Code, for example.
        for (std::size_t i = 0; i < header.size(); ++i)
            text += (i ? "," : "") + (r.contains(header[i]) ? CsvCell(r[header[i]]) : "");
        text += "\r\n";
    }
    return text;
}

// push source to A, pull A, push that to B, pull B: returns both pulled texts.
std::pair<std::string, std::string> RoundTrip(const std::string& kind, const std::string& form, const std::string& source) {
    // Two separate scales, so the second pull can only return what the push of the first pulled
    // file brought there. The checks are EXPECT because ASSERT returns without a value and cannot
    // be used in a function that returns one.
    SimScale a, b;
    const std::string base = testing::TempDir() + "rt_" + kind + "_";
    const std::string first = base + "a." + form, second = base + "b." + form;
    BinaryRun r = RunKaltoBinary(At(a, {kind, "push", WriteTemp("rt_" + kind + "_source." + form, source), "--verify"}));
    EXPECT_EQ(r.code, 0) << r.err << r.out;
    r = RunKaltoBinary(At(a, {kind, "pull", "-o", first}));
    EXPECT_EQ(r.code, 0) << r.err;
    r = RunKaltoBinary(At(b, {kind, "push", first, "--verify"}));
    EXPECT_EQ(r.code, 0) << r.err << r.out;
    r = RunKaltoBinary(At(b, {kind, "pull", "-o", second}));
    EXPECT_EQ(r.code, 0) << r.err;
    return {ReadText(first), ReadText(second)};
}

// The keys are spelled as the tool spells them, Deptment and ShlefTime included, and must match
// the header checked below. Between them the records cover accents, quotes, a comma, a leading
// space, negative values, a price of zero and one of 999999.99, and several weight units.
const Json Items = Json::parse(R"([
  {"LFCode": 1001, "Name": "Bananas", "Code": "1001", "UnitPrice": 1.29, "WeightUnit": 4, "Tare": 0.015, "Deptment": 1},
  {"LFCode": 2001, "Name": "Gruyère AOP", "Code": "6901234567", "UnitPrice": 28.9, "WeightUnit": 4, "Tare": 0.005,
   "PackageWeight": 0.25, "PackageType": 4, "Tolerance": 15, "Deptment": 99, "BarCode": 127, "IsLock": true},
  {"LFCode": 2002, "Name": "Crème \"fraîche\", 30%", "UnitPrice": 1.89, "WeightUnit": 5, "Tare": 0.5, "ShlefTime": -3,
   "Message1": 300, "MultiLabel": 200, "Rebate": -5},
  {"LFCode": 3001, "Name": " Jamón serrano", "UnitPrice": 999999.99, "WeightUnit": 0, "Tare": 7, "QtyUnit": 2},
  {"LFCode": 999999, "Name": "Smørrebrød med rejer og æg, stor", "UnitPrice": 0, "WeightUnit": 12, "Tare": 999.999}
])");

TEST(RoundTrip, ItemsComeBackTheSameInEveryForm) {
    for (const std::string form : {"json", "jsonl", "csv"}) {
        SCOPED_TRACE(form);
        const auto [first, second] = RoundTrip("plu", form, InForm(Items, form));
        EXPECT_EQ(first, second);
        // Two empty files would also be equal, so the comparison alone proves nothing.
        EXPECT_FALSE(first.empty());
    }
}

// The pulled values are the file's, in the file's units.
TEST(RoundTrip, PulledItemsHoldTheValuesOfTheFile) {
    const auto [jsonl, unused] = RoundTrip("plu", "jsonl", InForm(Items, "jsonl"));
    const auto lines = Lines(jsonl);
    ASSERT_EQ(lines.size(), Items.size());
    for (std::size_t i = 0; i < Items.size(); ++i) {
        const Json pulled = Json::parse(lines[i]);
        // Only the keys the source gives are compared, by position in the list. The pulled record
        // has more of them, such as HotKey, which no source record sets and which must come back
        // as 0.
        for (const auto& [key, value] : Items[i].items()) EXPECT_EQ(pulled[key], value) << key << " of item " << i;
        EXPECT_EQ(pulled["HotKey"], 0);
    }
    const auto [csv, again] = RoundTrip("plu", "csv", InForm(Items, "csv"));
    const auto rows = Lines(csv);
    ASSERT_EQ(rows.size(), Items.size() + 1);
    EXPECT_EQ(rows[0],
              "LFCode,Name,Code,UnitPrice,WeightUnit,QtyUnit,Tare,PackageWeight,PackageType,Tolerance,Deptment,BarCode,"
              "IsLock,ShlefTime,Message1,Message2,MultiLabel,Rebate,HotKey");
    // Row 0 is the header, so rows[i + 1] belongs to Items[i]. The decimals of the weights differ
    // with WeightUnit: an unset PackageWeight reads 0.000 with unit 4, 0.0 with unit 5 and 0 with
    // unit 0.
    EXPECT_EQ(rows[1], "1001,Bananas,1001,1.29,4,0,0.015,0.000,0,0,1,0,false,0,0,0,0,0,0");
    EXPECT_EQ(rows[3], "2002,\"Crème \"\"fraîche\"\", 30%\",,1.89,5,0,0.5,0.0,0,0,0,0,false,-3,300,0,200,-5,0");
    EXPECT_EQ(rows[4], "3001,\" Jamón serrano\",,999999.99,0,2,7,0,0,0,0,0,false,0,0,0,0,0,0");
}

TEST(RoundTrip, HotkeysAndMessagesComeBackTheSameInEveryForm) {
    const Json keys = Json::parse(
        R"([{"Key": 1, "PLU": 1001}, {"Key": 84, "PLU": 2001}, {"Key": 85, "PLU": 1001}, {"Key": 252, "PLU": 999999}])");
    // In a raw string the backslashes reach the JSON parser, which turns \r\n into real line
    // breaks. In CSV such a message spans several lines inside one quoted cell, while in JSON
    // lines it stays escaped on one line.
    const Json messages = Json::parse(R"([
      {"Number": 1, "MsgText": "Keep refrigerated at 0-4 °C"},
      {"Number": 7, "MsgText": "Fromage au lait cru.\r\nÀ consommer avant le, \"date\"."},
      {"Number": 1792, "MsgText": "Line 1\r\nLine 2\r\nLine 3"}
    ])");
    for (const std::string form : {"json", "jsonl", "csv"}) {
        SCOPED_TRACE(form);
        const auto [k1, k2] = RoundTrip("hotkeys", form, InForm(keys, form));
        EXPECT_EQ(k1, k2);
        const auto [m1, m2] = RoundTrip("messages", form, InForm(messages, form));
        EXPECT_EQ(m1, m2);
        // Shows that the text after the first line break survived; two pulls that both cut the
        // message there would still be equal.
        EXPECT_NE(m1.find("Line 2"), std::string::npos);
    }
}

// Names a Windows scale holds (Windows-1252: Œ, €) and the spreadsheet's own CSV: pulled on any
// system, pushed back unchanged.
TEST(RoundTrip, WesternNamesInExcelCsvComeBackTheSame) {
    const Json western = Json::parse(R"([
      {"LFCode": 1, "Name": "Œufs bio", "UnitPrice": 3.2, "WeightUnit": 4, "Tare": 0.005},
      {"LFCode": 2, "Name": "Café €; 0,5 l", "UnitPrice": 2.1},
      {"LFCode": 3, "Name": "Pâté \"maison\"", "UnitPrice": 12}
    ])");
    // Written out instead of calling RoundTrip because the pulls need extra flags. The two pulls
    // ask for the spreadsheet form in different ways, --excel and --format excel-csv, so equal
    // files also show that both mean the same.
    SimScale a, b;
    const std::string first = testing::TempDir() + "rt_excel_a.csv", second = testing::TempDir() + "rt_excel_b.csv";
    BinaryRun r = RunKaltoBinary(At(a, {"plu", "push", WriteTemp("rt_western.csv", InForm(western, "csv")), "--verify"}));
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    r = RunKaltoBinary(At(a, {"plu", "pull", "-o", first, "--excel"}));
    ASSERT_EQ(r.code, 0) << r.err;
    r = RunKaltoBinary(At(b, {"plu", "push", first, "--verify"}));
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    r = RunKaltoBinary(At(b, {"plu", "pull", "-o", second, "--format", "excel-csv"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadText(first), ReadText(second));
    // This form separates cells with semicolons and writes decimal commas. The name is quoted
    // because it holds a semicolon, Code is empty, and 2.1 becomes 2,10.
    EXPECT_NE(ReadText(first).find("\"Café €; 0,5 l\";;2,10;"), std::string::npos) << ReadText(first);
}

TEST(RoundTrip, AnUnknownOutputExtensionNeedsAFormat) {
    SimScale sim;
    ASSERT_EQ(RunKaltoBinary(At(sim, {"plu", "push", WriteTemp("rt_one.json", R"([{"LFCode": 1, "Name": "Brot"}])")})).code,
              0);
    const std::string path = testing::TempDir() + "rt_items.txt";
    BinaryRun r = RunKaltoBinary(At(sim, {"plu", "pull", "-o", path}));
    // With .txt and no --format the form cannot be told, so the command ends with code 2 and names
    // the choices.
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--format json|jsonl|csv"), std::string::npos) << r.err;
    r = RunKaltoBinary(At(sim, {"plu", "pull", "-o", testing::TempDir() + "rt_items.CSV"}));
    EXPECT_EQ(r.code, 0) << r.err;
    // The extension counts in capitals too: the text must start with the CSV header, whose first
    // two names and commas are 12 characters.
    EXPECT_EQ(ReadText(testing::TempDir() + "rt_items.CSV").substr(0, 12), "LFCode,Name,");
}

}  // namespace
}  // namespace kalto::test
