// `hq push` checks a records file whole, as `kalto plu push` does: every fault with its line and
// column, exit 3, and nothing published.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "agents/hq_run.hpp"
#include "agents/test_store.hpp"
#include "chain_support/listener.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::test {
namespace {

// Holds hq push to the same verdicts as kalto plu push by giving both the same records files and
// comparing what they report. FaultLines makes the reports comparable: it keeps only lines that
// name the file followed by " line ", and cuts off whatever a program prints before the path.
// Where a push should reach the store, a Listener on S1's job topic takes the agent's place, so
// the tests can read the published payload itself. Payloads are looked up by position, so the
// order of the pushes within a test matters.
std::vector<std::string> FaultLines(const std::string& text, const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find(path + " line ");
        if (at != std::string::npos) lines.push_back(line.substr(at));
    }
    return lines;
}

// A file that cannot be opened gives an empty string, not an error; a lost log then shows up as a
// wrong number of fault lines.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(HqPushChecks, EveryFaultOfTheFileWithLineAndColumnAsKaltoPluPushGivesThemAndNothingIsPublished) {
    TestBroker broker({"S1"});
    broker.Start();
    const std::string folder = FreshFolder("hq-push-checks");
    const std::string config = WriteHqConfig(broker, folder, broker.PasswordFile("hq"));
    // Listening starts before the refused push, so a job published by mistake would be there to be
    // seen ahead of the ping.
    Listener s1(broker, "S1", {chain::JobTopic("S1")});
    ASSERT_TRUE(s1.WaitConnected());
    const std::string items = folder + "/items.json";
    // One fault per record: a price given as text, a field that is not known, and code 1001 used a
    // second time.
    WriteText(items,
              "[\n"
              "  {\"LFCode\": 1001, \"Name\": \"Bananas\", \"UnitPrice\": \"2,49\"},\n"
              "  {\"LFCode\": 1002, \"Name\": \"Apples\", \"Colour\": \"red\"},\n"
              "  {\"LFCode\": 1001, \"Name\": \"Pears\"}\n"
              "]\n");

    ASSERT_EQ(RunProgram({KALTO_CHAIN_PROGRAM, "plu", "push", "--sim", items}, folder + "/plu.log"), 3);
    const auto expected = FaultLines(ReadAll(folder + "/plu.log"), items);
    ASSERT_EQ(expected.size(), 3u) << ReadAll(folder + "/plu.log");
    EXPECT_NE(expected[0].find("line 2 column 39 (UnitPrice)"), std::string::npos) << expected[0];
    EXPECT_NE(expected[1].find("line 3 column 38 (Colour)"), std::string::npos) << expected[1];
    EXPECT_NE(expected[2].find("line 4 column 4 (LFCode)"), std::string::npos) << expected[2];

    const HqRun push = Hq(config, {"push", "--stores", "all", "items", items});
    EXPECT_EQ(push.code, 3) << push.err;
    EXPECT_EQ(FaultLines(push.err, items), expected) << push.err;
    EXPECT_NE(push.err.find("3 errors"), std::string::npos) << push.err;
    EXPECT_NE(push.err.find("nothing was published"), std::string::npos) << push.err;
    // A successful push prints the job id here, so a script that reads out gets no id for a
    // refused file.
    EXPECT_TRUE(push.out.empty()) << push.out;

    // The next job is the first the store sees: the refused file never reached the broker.
    const HqRun ping = Hq(config, {"push", "--stores", "all", "ping"});
    ASSERT_EQ(ping.code, 0) << ping.err;
    ASSERT_TRUE(s1.WaitUntil([](const std::vector<Received>& got) { return !got.empty(); }));
    const auto first = nlohmann::json::parse(s1.All().front().payload);
    // The body is JSON text held as a string inside the outer JSON, hence the second parse.
    const auto body = nlohmann::json::parse(first["body"].get<std::string>());
    EXPECT_EQ(body["kind"], "ping");
    // Equality with the whole output shows that push prints the id and a newline, and nothing
    // else.
    EXPECT_EQ(body["id"].get<std::string>() + "\n", ping.out);
}

TEST(HqPushChecks, EachKindIsCheckedByItsOwnRules) {
    // This broker is not started: it only supplies the configuration, so the exit 3 of each case
    // has to come from checks made without a connection.
    TestBroker broker({"S1"});
    const std::string folder = FreshFolder("hq-push-kinds");
    const std::string config = WriteHqConfig(broker, folder, broker.PasswordFile("hq"));
    struct Case {
        const char* kind;
        const char* file;
        const char* text;
        const char* fault;
    };
    // Each fault is matched as the start of what follows the path. The two items cases give only
    // the place, leaving the wording free, while the duplicates must also name the line that used
    // the number first.
    const std::vector<Case> cases{
        {"hotkeys", "keys.jsonl", "{\"Key\": 5, \"PLU\": 1001}\n{\"Key\": 5, \"PLU\": 1002}\n",
         "line 2 column 2 (Key): key 5 again: it is on line 1 too"},
        {"messages", "messages.json", "[{\"Number\": 1, \"MsgText\": \"Fresh\"},\n {\"Number\": 1, \"MsgText\": \"Again\"}]\n",
         "line 2 column 3 (Number): message 1 again: it is on line 1 too"},
        {"items", "lines.jsonl", "{\"LFCode\": 1, \"Name\": \"A\"}\nnot json\n", "line 2"},
        {"items", "range.json", "[{\"LFCode\": 1000000, \"Name\": \"A\"}]", "line 1 column 3 (LFCode)"},
    };
    for (const auto& c : cases) {
        const std::string path = folder + "/" + c.file;
        WriteText(path, c.text);
        const HqRun push = Hq(config, {"push", "--stores", "all", c.kind, path});
        EXPECT_EQ(push.code, 3) << c.kind << " " << c.file << ": " << push.err;
        EXPECT_NE(push.err.find(path + " " + c.fault), std::string::npos) << c.kind << " " << c.file << ": " << push.err;
    }
}

TEST(HqPushChecks, ACsvFileIsCheckedAndTypedAsKaltoPluPushReadsIt) {
    TestBroker broker({"S1"});
    broker.Start();
    const std::string folder = FreshFolder("hq-push-csv");
    const std::string config = WriteHqConfig(broker, folder, broker.PasswordFile("hq"));
    Listener s1(broker, "S1", {chain::JobTopic("S1")});
    ASSERT_TRUE(s1.WaitConnected());
    // Semicolons between the columns: "2,49" is a price with a decimal comma.
    const std::string bad = folder + "/bad.csv";
    WriteText(bad, "LFCode;Name;UnitPrice\n1001;Bananas;2,49\n1002;Apples;abc\n1001;Pears;1\n");
    ASSERT_EQ(RunProgram({KALTO_CHAIN_PROGRAM, "plu", "push", "--sim", bad}, folder + "/plu.log"), 3);
    const auto expected = FaultLines(ReadAll(folder + "/plu.log"), bad);
    ASSERT_EQ(expected.size(), 2u) << ReadAll(folder + "/plu.log");
    const HqRun refused = Hq(config, {"push", "--stores", "all", "items", bad});
    EXPECT_EQ(refused.code, 3) << refused.err;
    EXPECT_EQ(FaultLines(refused.err, bad), expected) << refused.err;

    // A good file goes out typed: numbers as numbers, the decimal comma read.
    const std::string good = folder + "/good.csv";
    // The quotes keep the semicolon in "Apples; red" from ending the column.
    WriteText(good, "LFCode;Name;UnitPrice;IsLock\n1001;Bananas;2,49;true\n1002;\"Apples; red\";0,5;false\n");
    ASSERT_EQ(RunProgram({KALTO_CHAIN_PROGRAM, "plu", "push", "--sim", good}, folder + "/plu-good.log"), 0)
        << ReadAll(folder + "/plu-good.log");
    const HqRun push = Hq(config, {"push", "--stores", "all", "items", good});
    ASSERT_EQ(push.code, 0) << push.err;
    ASSERT_TRUE(s1.WaitUntil([](const std::vector<Received>& got) { return !got.empty(); }));
    const auto body = nlohmann::json::parse(nlohmann::json::parse(s1.All().front().payload)["body"].get<std::string>());
    // The first message is this file's job only if the refused one sent nothing: that file had
    // three rows, this one has two.
    ASSERT_EQ(body["data"].size(), 2u) << body.dump();
    EXPECT_EQ(body["data"][0]["LFCode"], 1001);
    EXPECT_EQ(body["data"][0]["UnitPrice"], 2.49);
    EXPECT_EQ(body["data"][0]["IsLock"], true);
    EXPECT_EQ(body["data"][1]["Name"], "Apples; red");
    EXPECT_EQ(body["data"][1]["UnitPrice"], 0.5);

    // A JSON file goes as written, but for what the checks read otherwise: a price the scale
    // takes only at its decimals (kalto plu push sends 2.03 for it too).
    const std::string json = folder + "/prices.json";
    WriteText(
        json,
        R"([{"LFCode": 7, "Name": "Figs", "UnitPrice": 2.0300000000000002}, {"LFCode": 8, "Name": "Kiwis", "UnitPrice": 2.0}])");
    const HqRun priced = Hq(config, {"push", "--stores", "all", "items", json});
    ASSERT_EQ(priced.code, 0) << priced.err;
    // The CSV job is still first in the list, so this waits for a second message and reads index
    // 1.
    ASSERT_TRUE(s1.WaitUntil([](const std::vector<Received>& got) { return got.size() >= 2; }));
    const auto pricedBody = nlohmann::json::parse(nlohmann::json::parse(s1.All()[1].payload)["body"].get<std::string>());
    // Compared as text because numbers would hide the difference: 2.0 and 2 are equal as JSON
    // values, yet only the first shows that the price stayed a decimal.
    EXPECT_EQ(pricedBody["data"][0]["UnitPrice"].dump(), "2.03") << pricedBody.dump();
    EXPECT_EQ(pricedBody["data"][1]["UnitPrice"].dump(), "2.0") << pricedBody.dump();
    EXPECT_EQ(pricedBody["data"][1]["Name"], "Kiwis");

    // --separator as kalto's: tabs named for a file separated by semicolons are refused.
    const HqRun tabs = Hq(config, {"push", "--stores", "all", "--separator", "tab", "items", good});
    // The same file was accepted above, so the refusal comes from the named separator alone.
    EXPECT_EQ(tabs.code, 3) << tabs.err;
    EXPECT_NE(tabs.err.find("separated by ';', not by the --separator"), std::string::npos) << tabs.err;
    // The same file without its extension is read as CSV too.
    const std::string plain = folder + "/good";
    WriteText(plain, ReadAll(good));
    const HqRun again = Hq(config, {"push", "--stores", "all", "items", plain});
    EXPECT_EQ(again.code, 0) << again.err;
}

}  // namespace
}  // namespace kalto::test
