// Items end to end: push from JSON and CSV, pull, verify, dry run, clear, and files refused
// before anything is sent.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/run_cli.hpp"
#include "kaltodrv.hpp"
#include "cli/temp_file.hpp"
#include "support/sim_fixture.hpp"

namespace kalto::test {
namespace {

using nlohmann::json;

// Six items (two blocks, the second one half full), names with Latin-1 letters.
const char* const ItemsJson = R"([
  {"LFCode": 1001, "Name": "Bananas", "Code": "1001", "UnitPrice": 1.29, "WeightUnit": 4, "Deptment": 1},
  {"LFCode": 2001, "Name": "Gruyère AOP", "Code": "2001", "UnitPrice": 28.9, "WeightUnit": 4, "Deptment": 2, "Tare": 0.005},
  {"LFCode": 2002, "Name": "Crème fraîche", "Code": "2002", "UnitPrice": 1.89, "ShlefTime": 10},
  {"LFCode": 3001, "Name": "Jamón serrano", "UnitPrice": 34.5, "Deptment": 3, "Message1": 3},
  {"LFCode": 3002, "Name": "Smørrebrød", "UnitPrice": 22.9, "Rebate": -5},
  {"LFCode": 999999, "Name": "Last PLU number", "UnitPrice": 999999.99}
])";

// The same items as CSV (empty cells: the key is missing), with a quoted name.
const char* const ItemsCsv =
    "LFCode,Name,Code,UnitPrice,WeightUnit,Deptment,Tare,ShlefTime,Message1,Rebate\r\n"
    "1001,Bananas,1001,1.29,4,1,,,,\r\n"
    "2001,Gruyère AOP,2001,28.90,4,2,0.005,,,\r\n"
    "2002,\"Crème fraîche\",2002,1.89,,,,10,,\r\n"
    "3001,Jamón serrano,,34.50,,3,,,3,\r\n"
    "3002,Smørrebrød,,22.90,,,,,,-5\r\n"
    "999999,Last PLU number,,999999.99,,,,,,\r\n";

// Expects one complete JSON value per line; a line that does not parse throws and so fails the
// calling test.
std::vector<json> JsonLines(const std::string& text) {
    std::vector<json> out;
    for (const std::string& line : Lines(text)) out.push_back(json::parse(line));
    return out;
}

TEST(CliPlu, PushThenPullGivesTheItemsBack) {
    SimScale sim;
    const std::string file = WriteTemp("items_roundtrip.json", ItemsJson);
    CliRun r = RunCli(At(sim.Address(), {"plu", "push", file}, sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err;
    // The six items travel in two blocks of four places; the two unused places of the second block
    // must not show up as records.
    EXPECT_EQ(sim.scale.memory.plus.Records().size(), 6u);

    r = RunCli(At(sim.Address(), {"plu", "pull"}, sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err;
    const auto pulled = JsonLines(r.out);
    const json sent = json::parse(ItemsJson);
    // Asserted before the loop because the loop indexes both arrays with the same i. The items are
    // compared by position, so the pull must also return them in the file's order, which is
    // ascending by LFCode.
    ASSERT_EQ(pulled.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pulled[i]["LFCode"], sent[i]["LFCode"]);
        EXPECT_EQ(pulled[i]["Name"], sent[i]["Name"]);  // UTF-8 in and out, Latin-1 on the wire
        EXPECT_DOUBLE_EQ(pulled[i]["UnitPrice"].get<double>(), sent[i]["UnitPrice"].get<double>());
        // A pulled record names these fields even if the file left them out, and a field that was
        // not given reads back as 0. Bananas has no Rebate, for example, so 0 is expected.
        EXPECT_EQ(pulled[i]["Deptment"], sent[i].value("Deptment", 0));
        EXPECT_EQ(pulled[i]["Rebate"], sent[i].value("Rebate", 0));
    }

    // CSV out: a header row of the keys, one row per item.
    const std::string csvPath = testing::TempDir() + "items_pulled.csv";
    // No --format here: the output has to become CSV from the command as given, with the .csv
    // name.
    r = RunCli(At(sim.Address(), {"plu", "pull", "-o", csvPath}, sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err;
    const auto rows = Lines(ReadText(csvPath));
    // One header and six items, so rows[2] is the second item, Gruyère AOP.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_NE(rows[0].find("LFCode"), std::string::npos);
    EXPECT_NE(rows[2].find("Gruyère AOP"), std::string::npos);
}

TEST(CliPlu, CsvAndJsonFilesWriteTheSameRecords) {
    SimScale fromJson, fromCsv;
    ASSERT_EQ(RunCli(At(fromJson.Address(), {"plu", "push", WriteTemp("same.json", ItemsJson)}, fromJson.Port())).code, 0);
    const CliRun r = RunCli(At(fromCsv.Address(), {"plu", "push", WriteTemp("same.csv", ItemsCsv)}, fromCsv.Port()));
    ASSERT_EQ(r.code, 0) << r.err;
    // The comparison is between the two scales' stored records, not the files: 28.90 against 28.9,
    // or an empty cell against an absent key, must make no difference once written.
    EXPECT_EQ(fromCsv.scale.memory.plus.Records(), fromJson.scale.memory.plus.Records());
}

TEST(CliPlu, DryRunPrintsExactlyTheFramesAScaleReceives) {
    const std::string file = WriteTemp("items_dry.json", ItemsJson);
    SimScale sim;
    // No target is given, since a dry run needs no scale. -q keeps notes off stderr; stdout then
    // has one line of hex per frame.
    const CliRun dry = RunCli({"-q", "plu", "push", file, "--dry-run"});
    ASSERT_EQ(dry.code, 0) << dry.err;
    const auto printed = Lines(dry.out);
    ASSERT_EQ(printed.size(), 2u);  // six items: two blocks of four

    ASSERT_EQ(RunCli(At(sim.Address(), {"plu", "push", file}, sim.Port())).code, 0);
    std::vector<std::string> received;
    for (const auto& f : sim.Received()) {
        // A real push is framed by a login and a logout, which the dry run does not print, so they
        // are left out before comparing.
        if (f.Command() == 14 && (f.Argument() == 1 || f.Argument() == 2)) continue;  // login, logout
        std::string hex;
        for (uint8_t b : f.bytes) {
            static constexpr char D[] = "0123456789ABCDEF";
            // High half of the byte first, then the low half, each as one upper-case digit:
            // command 11 is 0x0B and becomes "0B".
            hex += D[b >> 4];
            hex += D[b & 15];
        }
        received.push_back(hex);
    }
    // Equal vectors mean the same frames in the same order, with none added or lost.
    EXPECT_EQ(printed, received);
    EXPECT_EQ(printed[0].substr(0, 6), "0B0000");  // command 11, argument 0
}

// The tool checks items against the library's table (kaltoOptionsInfo's "limits"): each whole
// number at its published edge goes to the scale, one past it is refused by the tool with the
// published range, every such fault of the file at once.
TEST(CliPlu, TheFileCheckTakesTheLibrarysPublishedRanges) {
    // The ranges are read from the library at run time, so a change to its table moves the test's
    // values and expected messages along with it.
    const json limits = json::parse(kaltodrv::Scale::optionsInfo(""))["limits"];
    // One record collects the edge values, and LFCode and Name are there because an item without
    // them is refused. The values beyond the edge get a record each, so every field yields a fault
    // of its own.
    json atEdges = json::array({{{"LFCode", 1}, {"Name", "Edges"}}});
    json beyond = json::array();
    std::vector<std::string> expected;
    // Left out are fields that are not whole numbers, fields with a "use" entry, and LFCode, which
    // both sets of records already use to number their items.
    for (const json& f : limits["items"]) {
        const std::string key = f["key"];
        // Message2 is narrowed to 0 without [Default] Use Message2 (a layout rule of its own).
        if (f["kind"] != "integer" || f.contains("use") || key == "Message2" || key == "LFCode") continue;
        const auto min = f["min"].get<int64_t>(), max = f["max"].get<int64_t>();
        atEdges[0][key] = max;
        // The size is taken before the new record is added, so the numbers run 100, 101, 102 and
        // no two records share an LFCode. A field with the range 0 to 99 gets 100 here, and the
        // text expected for it ends in "100 is outside 0 to 99".
        beyond.push_back({{"LFCode", 100 + beyond.size()}, {"Name", key}, {key, max + 1}});
        expected.push_back("(" + key + "): " + std::to_string(max + 1) + " is outside " + std::to_string(min) + " to " +
                           std::to_string(max));
    }
    // If the filter above matched next to nothing, the rest would pass without testing much; this
    // keeps the table from shrinking unnoticed.
    ASSERT_GE(expected.size(), 10u);
    SimScale sim;
    CliRun r = RunCli(At(sim.Address(), {"plu", "push", WriteTemp("edges.json", atEdges.dump())}, sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sim.scale.memory.plus.Records().size(), 1u);
    // Forgets the frames of the accepted push, so that the zero count at the end speaks for the
    // refused file alone.
    sim.scale.ClearReceived();
    r = RunCli(At(sim.Address(), {"plu", "push", WriteTemp("beyond.json", beyond.dump())}, sim.Port()));
    EXPECT_EQ(r.code, 3) << r.err;
    // All faults are looked up in the output of one run: a check that stopped at the first bad
    // field would fail here.
    for (const std::string& fault : expected) EXPECT_NE(r.err.find(fault), std::string::npos) << fault << "\n" << r.err;
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

TEST(CliPlu, BadFilesAreRefusedWithTheLineBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        const char* contents;
        const char* message;
    } cases[] = {
        {"bad1.csv", "LFCode,Name,UnitPrice\n1001,Bananas,1.29\n1002,Apples,2.49x\n",
         "line 3 column 3 (UnitPrice): not a number: \"2.49x\""},
        {"bad2.json", "[\n {\"LFCode\": 1, \"Name\": \"A\"},\n\n {\"LFCode\": 2, \"Name\": \"B\", \"UnitPrice\": 2.495}\n]",
         "line 4 column 29 (UnitPrice): 2.495 has more than 2 decimals"},
        {"bad3.json", "[{\"LFCode\": 1, \"Name\": \"A\"},\n {\"Name\": \"B\"}]", "line 2 (LFCode): missing"},
        {"bad4.csv", "LFCode,Name\n1,This name is far too long for the scale\n",
         "line 2 column 2 (Name): is 39 characters long, the scale holds 36"},
        {"bad5.csv", "LFCode,Name\n1,Żurek\n",
         "line 2 column 2 (Name): \"Żurek\" holds \"Ż\", which the code page cp1252 cannot show"},
        {"bad6.csv", "LFCode,Name,UnitPrice\n1,A,1\n2,B\n", "line 3: 2 cells, the header has 3"},
        {"bad7.json", "[\n {\"LFCode\": 1, \"Name\": \"A\"},\n {\"LFCode\": 2 \"Name\": \"B\"}\n]",
         "line 3: the JSON ends or breaks here"},
        {"bad8.csv", "LFCode,Name,Code\n1,A,12AB\n", "line 2 column 3 (Code): must hold digits only"},
        {"bad9.csv", "LFCode,Name,Deptment\n1,A,100\n", "line 2 column 3 (Deptment): \"100\" is outside 0 to 99"},
        {"bad10.csv", "LFCode,Name\n0,A\n", "line 2 column 1 (LFCode): \"0\" is outside 1 to 999999"},
        {"bad11.csv", "LFCode,Name\n5,\"A\n", "line 2 column 2: a quoted cell is not closed"},
        {"bad12.json", "[]", "no item in the file"},
        {"bad13.json", "{\"LFCode\": 1}", "expected a JSON array of objects"},
        {"bad14.csv", "LFCode,Name\n7,\n", "line 2 column 2 (Name): missing"},
        // A field twice in one record: which is meant is unknown, so the file is refused.
        {"bad15.json", "[\n {\"LFCode\": 1, \"Name\": \"A\", \"LFCode\": 2}\n]",
         "line 2 column 29 (LFCode): given twice in one record"},
        {"bad16.jsonl", "{\"LFCode\": 1, \"Name\": \"A\"}\n{\"LFCode\": 2, \"Name\": \"B\", \"Name\": \"B\"}\n",
         "line 2 column 28 (Name): given twice in one record"},
    };
    // One scale serves all the cases, so a single count after the loops shows that none of the
    // files caused any traffic.
    SimScale sim;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteTemp(c.name, c.contents);
        const CliRun r = RunCli(At(sim.Address(), {"plu", "push", path}, sim.Port()));
        EXPECT_EQ(r.code, 3) << r.err;
        // The message must name the file as well as the place in it.
        EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // A value nested 100000 deep, in a file and in JSON lines: refused, not printed level by level.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::pair<std::string, std::string> nested[] = {
        {"deep.json", "[\n {\"LFCode\": 1, \"Name\": " + deep + "}\n]"},
        {"deep.jsonl", "{\"LFCode\": 1, \"Name\": \"A\"}\n{\"LFCode\": 2, \"Name\": " + deep + "}\n"},
    };
    for (const auto& [name, contents] : nested) {
        const CliRun r = RunCli(At(sim.Address(), {"plu", "push", WriteTemp(name, contents)}, sim.Port()));
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_NE(r.err.find("line 2: arrays or objects nested deeper than 64 levels"), std::string::npos)
            << r.err.substr(0, 500);
    }
    EXPECT_EQ(sim.ReceivedCount(), 0u);  // not even a login
    // A file that cannot be opened ends with the same code 3 as one whose contents are refused.
    const CliRun missing = RunCli(At(sim.Address(), {"plu", "push", "/nonexistent/items.json"}, sim.Port()));
    EXPECT_EQ(missing.code, 3);
}

TEST(CliPlu, VerifyReportsWhatTheScaleDidNotKeep) {
    SimScale sim;
    const std::string file = WriteTemp("items_verify.json", ItemsJson);
    CliRun r = RunCli(At(sim.Address(), {"plu", "push", file, "--verify"}, sim.Port()));
    EXPECT_EQ(r.code, 0) << r.err << r.out;
    EXPECT_EQ(r.out, "");

    // A scale that acknowledges the items and keeps only the first block, with a price changed.
    SimScale forgetful;
    // Counts the item blocks across calls of the handler, which holds it by reference, so it has
    // to outlive the scale's use of the handler.
    int blocks = 0;
    forgetful.scale.On(11, sim::AnyArgument, [&blocks](sim::ScaleSim& s, const sim::Request& req) -> std::optional<sim::Reply> {
        // The first block goes on to be stored. Later ones are acknowledged but dropped, so the
        // push itself looks successful and the loss can be found by reading back alone.
        if (blocks++ > 0) return sim::Reply::Acknowledge();
        // The request is const, so the change is made in a copy. 256 bytes for four items make 64
        // per record, which puts byte 46 inside the first one, item 1001.
        std::array<uint8_t, 256> payload;
        std::copy_n(req.payload.begin(), 256, payload.begin());
        payload[43 + 3] = 0x99;  // the lowest price digits of the first record
        s.memory.plus.Write(payload);
        return sim::Reply::Acknowledge();
    });
    r = RunCli(At(forgetful.Address(), {"plu", "push", file, "--verify"}, forgetful.Port()));
    // Differences have a code of their own, 6, and are listed on stdout, one line per item.
    EXPECT_EQ(r.code, 6) << r.err;
    const auto lines = Lines(r.out);
    // Item 1001 has the altered price, and items 3002 and 999999 were in the dropped second block.
    // The other three of the first block match and are not mentioned.
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_NE(lines[0].find("item 1001: UnitPrice is"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "item 3002: missing on the scale");
    EXPECT_EQ(lines[2], "item 999999: missing on the scale");
}

TEST(CliPlu, ClearEmptiesTheMemoryAndFailuresNameTheBlock) {
    SimScale sim;
    const std::string file = WriteTemp("items_clear.json", ItemsJson);
    ASSERT_EQ(RunCli(At(sim.Address(), {"plu", "push", file}, sim.Port())).code, 0);
    ASSERT_EQ(RunCli(At(sim.Address(), {"plu", "clear", "--yes"}, sim.Port())).code, 0);
    EXPECT_TRUE(sim.scale.memory.plus.Records().empty());

    // The second block refused: the error names it and the file line it starts on.
    int clusters = 0;
    sim.scale.On(11, sim::AnyArgument, [&clusters](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> {
        // Refuses exactly the second block. An empty optional leaves the others to the simulator's
        // normal handling, so the first block really is written and "4 items of 6" holds.
        if (++clusters == 2) return sim::Reply::Refusal();
        return std::nullopt;
    });
    // Retries are off because a repeated block would be number 3 in the count and would no longer
    // be refused.
    const CliRun r = RunCli(At(sim.Address(), {"--retries", "0", "plu", "push", file}, sim.Port()));
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_NE(r.err.find("items 5 to 6 (file lines 6 to 7): refused by the scale"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("4 items of 6 written; the scale holds a mix of new and earlier items"), std::string::npos) << r.err;
}

TEST(CliPlu, AnUnwritableOutputIsALocalError) {
    // --sim supplies the scale, so the one thing that can fail is opening the output, and code 8
    // stands for that local fault.
    const CliRun r = RunCli({"-q", "--sim", "plu", "pull", "-o", "/nonexistent/folder/items.csv"});
    EXPECT_EQ(r.code, 8);
    EXPECT_NE(r.err.find("/nonexistent/folder/items.csv"), std::string::npos);
}

TEST(CliHotkeys, PushPullAndVerify) {
    SimScale sim;
    // Keys 1 and 2 share a page and 90 lies on another, which the second push below relies on.
    const std::string file = WriteTemp("keys.csv", "Key,PLU\n1,1001\n2,2001\n90,3001\n");
    CliRun r = RunCli(At(sim.Address(), {"hotkeys", "push", file, "--verify"}, sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    r = RunCli(At(sim.Address(), {"hotkeys", "pull", "--format", "csv"}, sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err;
    // Only the assigned keys are listed; the empty ones between 2 and 90 give no rows.
    EXPECT_EQ(r.out, "Key,PLU\n1,1001\n2,2001\n90,3001\n");

    // A page pushed again from a file that leaves key 2 out empties it.
    ASSERT_EQ(RunCli(At(sim.Address(), {"hotkeys", "push", WriteTemp("keys2.csv", "Key,PLU\n1,1001\n")}, sim.Port())).code, 0);
    r = RunCli(At(sim.Address(), {"hotkeys", "pull", "--format", "csv"}, sim.Port()));
    // Key 90 survives because the second file names no key of its page, and that page is therefore
    // not written again.
    EXPECT_EQ(r.out, "Key,PLU\n1,1001\n90,3001\n");

    // 253 is one past the last key, so the file check refuses it with the line and cell, as it
    // does for items.
    r = RunCli(At(sim.Address(), {"hotkeys", "push", WriteTemp("keys3.csv", "Key,PLU\n253,1\n")}, sim.Port()));
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("line 2 column 1 (Key): \"253\" is outside 1 to 252"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kalto::test
