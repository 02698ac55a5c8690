// The tool as an operator runs it, through the built kalto program: it never reports work that
// did not happen, never loses a file, and stores the values the file states or refuses them.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "cli/binary_run.hpp"
#include "cli/run_cli.hpp"
#include "cli/sim_target.hpp"
#include "cli/temp_file.hpp"
#include "support/sim_fixture.hpp"
#include "tools/kalto/sample_sales.hpp"
#include "support/wait_until.hpp"

namespace kalto::test {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, so that stray temporary files show.
std::string Folder(const std::string& name) {
    const fs::path folder = fs::path(testing::TempDir()) / ("kalto_" + name);
    // Clears what an earlier run left, since the tests compare the exact list of files. A folder
    // that does not exist yet is no error here.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

// Directory iteration has no fixed order, so the names are sorted to be comparable with a fixed
// list.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Several tests share these items and rely on their details: neither states a department, so the
// file side of a comparison reads 0, and the 0.015 tare of the second is checked byte by byte
// further down.
const char* const TwoItems = R"([
  {"LFCode": 1001, "Name": "Bananas", "UnitPrice": 1.29, "WeightUnit": 4},
  {"LFCode": 2001, "Name": "Gruyère AOP", "UnitPrice": 28.9, "WeightUnit": 4, "Tare": 0.015}
])";

// No silent fallback to the simulator inside the tool.
TEST(KaltoFaults, WithoutATargetNothingIsPushedAndTheToolSaysHowToNameOne) {
    // The file is a valid one, so the missing target is what is left to stop the push.
    const std::string items = WriteTemp("fault1_items.json", TwoItems);
    // Besides pushing, the rows cover reading, clearing and raw requests. They also show that -q
    // does not silence the error, that an empty --udp value names no scale, and that --yes does
    // not stand in for a target.
    const std::vector<std::vector<std::string>> lines = {
        {"plu", "push", items},
        {"-q", "plu", "push", items},
        {"--udp", "", "plu", "push", items},
        {"plu", "pull"},
        {"--yes", "plu", "clear"},
        {"raw", "request", "14", "3"},
        {"sales", "pull", "-o", testing::TempDir() + "fault1_sales.csv"},
    };
    for (const auto& args : lines) {
        SCOPED_TRACE(testing::PrintToString(args));
        // KaltoProcess drops KALTO_TARGET from the inherited environment, so a value set in the
        // developer's shell cannot supply the target that should be missing.
        const BinaryRun r = RunKaltoBinary(args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("--udp"), std::string::npos) << r.err;
    }
    EXPECT_NE(RunKaltoBinary({"plu", "push", items}).err.find("KALTO_TARGET=udp:HOST[:PORT]"), std::string::npos);
}

TEST(KaltoFaults, TheScaleIsNamedByAFlagWithItsPortOrByTheEnvironment) {
    const std::string items = WriteTemp("fault1b_items.json", TwoItems);
    // Two simulators, so that each way of naming the scale is proved by the records in its own
    // memory. With one, the second push could pass on what the first had stored.
    SimScale byFlag, byEnvironment;
    const std::string hostPort = byFlag.Address() + ":" + std::to_string(byFlag.Port());
    BinaryRun r = RunKaltoBinary({"--udp", hostPort, "plu", "push", items});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(byFlag.scale.memory.plus.Records().size(), 2u);
    EXPECT_EQ(r.err.find("5001:5001"), std::string::npos) << r.err;

    r = RunKaltoBinary({"plu", "push", items},
                       {{"KALTO_TARGET", "udp:" + byEnvironment.Address() + ":" + std::to_string(byEnvironment.Port())}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(byEnvironment.scale.memory.plus.Records().size(), 2u);

    r = RunKaltoBinary({"--sim", "plu", "push", items});  // the simulator when asked for
    EXPECT_EQ(r.code, 0) << r.err;
}

// An output file is replaced only when complete.
TEST(KaltoFaults, APullFromASilentScaleLeavesYesterdaysFileAsItWas) {
    const std::string folder = Folder("silent_pull");
    const std::string keep = folder + "/keep.csv";
    const std::string yesterday = "LFCode,Name\n1001,Bananas\n";
    { std::ofstream(keep, std::ios::binary) << yesterday; }
    SimScale silent;
    silent.scale.faults.silent = true;
    // --force: the file may be replaced, but only by a pull that completes.
    const BinaryRun r = RunKaltoBinary(At(silent, {"sales", "pull", "-o", keep, "--force"}));
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_EQ(ReadText(keep), yesterday);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"keep.csv"});  // no temporary file left
}

TEST(KaltoFaults, CtrlCDuringAPullKeepsTheOldFileAndClosesNothing) {
    const std::string folder = Folder("interrupted_pull");
    const std::string keep = folder + "/keep.csv";
    const std::string yesterday = "yesterday's sales\n";
    { std::ofstream(keep, std::ios::binary) << yesterday; }
    SimScale sim;
    {
        auto lock = sim.scale.Lock();
        sim::SimSale sale;
        sale.pluCode = 1001;
        sale.name = "Bananas";
        for (int i = 0; i < 6000; ++i) sim.scale.memory.sales.Add(sale);
        sim.scale.faults.delayMs = 2;  // 3000 blocks: the pull takes seconds
    }
    KaltoProcess kalto(At(sim, {"sales", "pull", "-o", keep, "--close"}));
    // Ctrl-C once some hundred sales have come, counted on the scale's side.
    ASSERT_TRUE(WaitUntil([&] { return sim.ReceivedCount() >= 50; })) << sim.ReceivedCount();
    kalto.Signal(SIGINT);
    const BinaryRun r = kalto.Wait();
    EXPECT_EQ(r.code, 130) << r.err;
    EXPECT_NE(r.err.find("interrupted: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" of 6000 sales read"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the scale still holds its sales"), std::string::npos) << r.err;
    EXPECT_EQ(ReadText(keep), yesterday);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"keep.csv"});
    EXPECT_EQ(sim.scale.memory.sales.closings, 0);
    EXPECT_EQ(sim.scale.memory.sales.records.size(), 6000u);
}

TEST(KaltoFaults, TheClosingCommandGoesOutOnlyOnceTheFileIsInPlace) {
    const std::string folder = Folder("close_after_rename");
    const std::string out = folder + "/sales.csv";
    SimScale sim;
    cli::LoadSampleData(sim.scale);
    const std::size_t count = sim.scale.memory.sales.records.size();
    std::size_t rowsWhenClosed = 0;
    sim.scale.On(132, sim::AnyArgument, [&](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> {
        rowsWhenClosed = Lines(ReadText(out)).size();
        return std::nullopt;  // the store closes as it always does
    });
    const BinaryRun r = RunKaltoBinary(At(sim, {"sales", "pull", "-o", out, "--close"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(rowsWhenClosed, count + 1);  // the header and every sale were in place
    EXPECT_EQ(sim.scale.memory.sales.closings, 1);

    // No sales: no file (an empty one could stand for a day's sales the scale has dropped).
    const BinaryRun empty = RunKaltoBinary(At(sim, {"sales", "pull", "-o", folder + "/none.csv"}));
    ASSERT_EQ(empty.code, 0) << empty.err;
    EXPECT_FALSE(std::filesystem::exists(folder + "/none.csv"));
    EXPECT_NE(empty.err.find("no sales on the scale: " + folder + "/none.csv not written"), std::string::npos) << empty.err;
}

// --verify compares with the file, not with a model of the scale.
TEST(KaltoFaults, VerifyFindsAMessageTheScaleDoesNotGiveBack) {
    // The scale reports no capacity, so it is read up to 1792 messages: message 2000 is written
    // and acknowledged, and never comes back.
    SimScale sim;
    const std::string file = WriteTemp(
        "fault3_messages.json", R"([{"Number": 1, "MsgText": "Keep cool"}, {"Number": 2000, "MsgText": "Out of reach"}])");
    const BinaryRun r = RunKaltoBinary(At(sim, {"messages", "push", file, "--verify"}));
    EXPECT_EQ(r.code, 6) << r.err << r.out;
    EXPECT_EQ(r.out, "message 2000: missing on the scale\n");
}

TEST(KaltoFaults, VerifyNamesEachFieldTheScaleKeptDifferently) {
    // A scale that keeps every item with the price digits 99 and the department 7.
    SimScale sim;
    sim.scale.On(11, sim::AnyArgument, [](sim::ScaleSim& s, const sim::Request& req) -> std::optional<sim::Reply> {
        std::array<uint8_t, 256> payload;
        std::copy_n(req.payload.begin(), 256, payload.begin());
        for (int i = 0; i < 4; ++i) {
            payload[64 * i + 46] = 0x99;
            payload[64 * i + 41] = 0x07;
        }
        s.memory.plus.Write(payload);
        return sim::Reply::Acknowledge();
    });
    const BinaryRun r = RunKaltoBinary(At(sim, {"plu", "push", WriteTemp("fault3_items.json", TwoItems), "--verify"}));
    EXPECT_EQ(r.code, 6) << r.err;
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                                "item 1001: UnitPrice is 1.99 on the scale, 1.29 in the file",
                                "item 1001: Deptment is 7 on the scale, 0 in the file",
                                "item 2001: UnitPrice is 28.99 on the scale, 28.90 in the file",  // with the price decimals
                                "item 2001: Deptment is 7 on the scale, 0 in the file",
                            }));
}

// An unknown column is an error naming it, with the nearest known name.
TEST(KaltoFaults, AnUnknownColumnIsRefusedWithTheNameMeant) {
    SimScale sim;
    const std::string file = WriteTemp("fault4.csv", "LFCode,Name,Price\n1001,Bananas,1.29\n1002,Apples,2.49\n");
    BinaryRun r = RunKaltoBinary(At(sim, {"plu", "push", file}));
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find("line 1 column 3 (Price): no such field of an item; did you mean UnitPrice?"), std::string::npos)
        << r.err;
    EXPECT_EQ(sim.ReceivedCount(), 0u);

    const std::string json = WriteTemp("fault4.json", R"([{"LFCode": 1, "Name": "A", "unitprice": 1}])");
    r = RunKaltoBinary(At(sim, {"plu", "push", json}));
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("(unitprice): no such field of an item; did you mean UnitPrice?"), std::string::npos) << r.err;

    r = RunKaltoBinary(At(sim, {"plu", "push", file, "--ignore-unknown"}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("left out (--ignore-unknown): Price"), std::string::npos) << r.err;
    EXPECT_EQ(sim.scale.memory.plus.Records().size(), 2u);
}

// Two records with the same key are refused with both lines.
TEST(KaltoFaults, DuplicateKeysAreRefusedWithBothLines) {
    // The same check runs for three kinds of file. In CSV the column is the number of the cell; in
    // JSON it counts characters, so the second object, after a space and a brace, has its key at
    // column 3.
    const struct {
        const char* kind;
        const char* name;
        const char* contents;
        const char* message;
    } cases[] = {
        {"plu", "dup_items.csv", "LFCode,Name\n1001,Bananas\n1002,Apples\n1001,Pears\n",
         "line 4 column 1 (LFCode): item 1001 again: it is on line 2 too"},
        {"messages", "dup_messages.json", "[{\"Number\": 3, \"MsgText\": \"a\"},\n {\"Number\": 3, \"MsgText\": \"b\"}]",
         "line 2 column 3 (Number): message 3 again: it is on line 1 too"},
        {"hotkeys", "dup_keys.csv", "Key,PLU\n5,1001\n5,1002\n", "line 3 column 1 (Key): key 5 again: it is on line 2 too"},
    };
    // One simulator serves all rows, so the count of 0 after the loop shows that none of them sent
    // a frame.
    SimScale sim;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BinaryRun r = RunKaltoBinary(At(sim, {c.kind, "push", WriteTemp(c.name, c.contents)}));
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

// Values go as the file states them, or the file is refused.
TEST(KaltoFaults, ATareInTheItemsUnitIsStoredExactlyAndOneThatDoesNotFitIsRefused) {
    SimScale sim;
    BinaryRun r = RunKaltoBinary(At(sim, {"plu", "push", WriteTemp("fault6_ok.json", TwoItems)}));
    ASSERT_EQ(r.code, 0) << r.err;
    const auto& records = sim.scale.memory.plus.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1][56], 0x00);  // 0.015 kg: 15 steps of a gram
    EXPECT_EQ(records[1][57], 0x00);
    EXPECT_EQ(records[1][58], 0x15);

    const struct {
        const char* name;
        const char* contents;
        const char* message;
    } refused[] = {
        {"tare_big.json", R"([{"LFCode": 1, "Name": "A", "WeightUnit": 4, "Tare": 1500}])",
         "(Tare): 1500 is outside 0.000 to 999.999"},
        {"tare_fine.json", R"([{"LFCode": 1, "Name": "A", "WeightUnit": 4, "Tare": 0.0155}])",
         "(Tare): 0.0155 has more than 3 decimals for weight unit 4"},
        {"unit13.json", R"([{"LFCode": 1, "Name": "A", "WeightUnit": 13}])", "(WeightUnit): 13 is outside 0 to 12"},
        {"plu0.json", R"([{"LFCode": 0, "Name": "A"}])", "(LFCode): 0 is outside 1 to 999999"},
        {"plu_big.json", R"([{"LFCode": 1000000, "Name": "A"}])", "(LFCode): 1000000 is outside 1 to 999999"},
        {"code0012.json", R"([{"LFCode": 1, "Name": "A", "Code": "0012"}])",
         "(Code): \"0012\" starts with 0: the scale keeps no leading zeros (write 12)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        r = RunKaltoBinary(At(sim, {"plu", "push", WriteTemp(c.name, c.contents)}));
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(sim.scale.memory.plus.Records().size(), 2u);
}

// Files that are not what kalto reads say what they are.
TEST(KaltoFaults, FilesInAnotherFormSayWhichOne) {
    const struct {
        const char* name;
        std::string contents;
        const char* message;
    } cases[] = {
        {"latin1.csv", "LFCode,Name\n1,Gruy\xE8re\n", "line 2: not UTF-8 text"},
        {"semicolons.csv", "LFCode;Name;UnitPrice\n1;A;1,29\n",
         "line 1: the header row's names are separated by ';', not by the --separator ','"},
        {"no_header.csv", "1001,Bananas,1.29\n1002,Apples,2.49\n", "line 1: the first row holds no field names"},
        {"lines.json", "{\"LFCode\": 1, \"Name\": \"A\"}\n{\"LFCode\": 2, \"Name\": \"B\"}\n",
         "one object a line is JSON lines (name the file .jsonl)"},
        {"array.jsonl", "[{\"LFCode\": 1, \"Name\": \"A\"}]\n",
         "line 1: a JSON array: JSON lines hold one object a line (name the file .json)"},
    };
    SimScale sim;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BinaryRun r = RunKaltoBinary(At(sim, {"plu", "push", WriteTemp(c.name, c.contents), "--separator", ","}));
        EXPECT_EQ(r.code, 3);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

// The whole file is checked: every fault is named, up to 20, then the count of the rest.
TEST(KaltoFaults, EveryFaultOfTheFileIsNamedNotOnlyTheFirst) {
    std::string csv = "LFCode,Name,UnitPrice\n";
    // Row i stands on line i + 1, below the header, and has the price x followed by i, so a
    // message can be traced to its row.
    for (int i = 1; i <= 25; ++i) csv += std::to_string(i) + ",Item,x" + std::to_string(i) + "\n";
    SimScale sim;
    const BinaryRun r = RunKaltoBinary(At(sim, {"plu", "push", WriteTemp("many_faults.csv", csv)}));
    EXPECT_EQ(r.code, 3);
    const auto lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 22u) << r.err;
    EXPECT_NE(lines[0].find("line 2 column 3 (UnitPrice): not a number: \"x1\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[19].find("line 21 column 3"), std::string::npos) << lines[19];
    EXPECT_NE(lines[20].find("25 errors (the first 20 shown)"), std::string::npos) << lines[20];

    // A row that breaks the table does not hide the faults of the fields, and they come in the
    // order of their lines.
    const BinaryRun mixed = RunKaltoBinary(
        At(sim, {"plu", "push", WriteTemp("mixed_faults.csv", "LFCode,Name,Price\n1,A,1\n2,B,2,49\n0,C,3\n")}));
    EXPECT_EQ(mixed.code, 3);
    const auto found = Lines(mixed.err);
    ASSERT_EQ(found.size(), 5u) << mixed.err;
    EXPECT_NE(found[0].find("line 1 column 3 (Price): no such field"), std::string::npos) << found[0];
    EXPECT_NE(found[1].find("line 3: 4 cells, the header has 3"), std::string::npos) << found[1];
    EXPECT_NE(found[2].find("line 4 column 1 (LFCode): \"0\" is outside 1 to 999999"), std::string::npos) << found[2];
    EXPECT_NE(found[3].find("3 errors"), std::string::npos) << found[3];
    // Covers both pushes: a file with any fault is refused whole, including its good rows.
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

}  // namespace
}  // namespace kalto::test
