// The head office's command lines, as an operator types them, against a real broker and agent.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "agents/hq_run.hpp"
#include "agents/test_store.hpp"
#include "tools/chain/chain_commands.hpp"

namespace kalto::test {
namespace {

// Drives the head office's commands through Hq and judges each run by its exit code and the text
// it leaves in out and err. The first case is one chain: the job id printed by push is handed to
// the results calls, which wait for the store, clear its result and ask again, so the steps cannot
// be reordered. S2 belongs to the broker but gets no agent, which gives the status table a silent
// store. The other cases need no agent: one reads the program's help from a log file, the other
// runs a table of failing commands.
TEST(HqCommands, PushResultsAndStatusFromTheCommandLine) {
    TestBroker broker({"S1", "S2"});
    broker.Start();
    TestStore store(broker, "S1", {.scales = 1});
    store.StartAgent();
    const std::string folder = FreshFolder("hq-commands");
    const std::string config = WriteHqConfig(broker, folder, broker.PasswordFile("hq"));
    // Only S1 is a target although the broker knows S2 too; otherwise results would wait on a
    // store without an agent and not reach exit 0.
    WriteText(folder + "/stores.txt", "# the stores of this push\nS1\n");

    const HqRun push = Hq(config, {"push", "--stores", folder + "/stores.txt", "ping"});
    ASSERT_EQ(push.code, 0) << push.err;
    // Without a newline, find gives npos and substr keeps the whole output; empty output gives an
    // empty id, which the next check stops.
    const std::string job = push.out.substr(0, push.out.find('\n'));
    ASSERT_FALSE(job.empty());

    HqRun results;
    // A nonzero exit means not finished yet, so the command is run again. The last run stays in
    // results for the checks below.
    ASSERT_TRUE(WaitUntil([&] {
        results = Hq(config, {"results", job, "--wait", "300"});
        return results.code == 0;
    }));
    EXPECT_NE(results.out.find("S1"), std::string::npos) << results.out;
    EXPECT_NE(results.out.find("scale1"), std::string::npos) << results.out;
    EXPECT_NE(results.out.find(" done "), std::string::npos) << results.out;

    // Retained until the head office clears them: then a new query finds none.
    // (A loaded broker may hand the retained result over after the quiet time: asked again then.)
    HqRun cleared;
    ASSERT_TRUE(WaitUntil([&] {
        cleared = Hq(config, {"results", job, "--wait", "300", "--clear"});
        return cleared.code == 0;
    })) << cleared.err;
    EXPECT_NE(cleared.err.find("1 of 1 results of " + job + " removed"), std::string::npos) << cleared.err;
    // The registry remembers the store done; the broker has no result left to show.
    const HqRun after = Hq(config, {"results", job, "--wait", "1500"});
    EXPECT_EQ(after.code, 0) << after.out << after.err;
    // The spaces are part of the match: a change to the table's column widths fails here even when
    // its content is right.
    EXPECT_NE(after.out.find("S1          -             done"), std::string::npos) << after.out;
    EXPECT_EQ(after.out.find("scale1"), std::string::npos) << after.out;
    // A job nobody pushed.
    const HqRun unknown = Hq(config, {"results", "J20000101-000000-00000000", "--wait", "300"});
    EXPECT_EQ(unknown.code, 1) << unknown.out;
    EXPECT_NE(unknown.err.find("no results for J20000101-000000-00000000"), std::string::npos) << unknown.err;

    // S2 has never connected: the table says so and the exit code tells a script.
    HqRun status;
    // Set only by a line that starts with "S1 ", so a table without that line leaves it false and
    // the wait goes on.
    bool s1Online = false;
    EXPECT_TRUE(WaitUntil([&] {
        status = Hq(config, {"status", "--wait", "300"});
        std::istringstream lines(status.out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("S1 ", 0) == 0)
                s1Online = line.find(" yes ") != std::string::npos && line.find("1/1") != std::string::npos;
        return s1Online;
    })) << status.out;
    EXPECT_EQ(status.code, 1) << status.out;
    EXPECT_NE(status.out.find("S2          never heard from"), std::string::npos) << status.out;
}

TEST(HqCommands, KaltosHelpListsTheAgentAndTheHeadOfficeOneLineEach) {
    const std::string folder = FreshFolder("kalto-help");
    ASSERT_EQ(RunProgram({KALTO_CHAIN_PROGRAM, "--help"}, folder + "/help.log"), 0);
    std::ifstream in(folder + "/help.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("  agent ", 0) == 0 || line.rfind("  hq ", 0) == 0) lines.push_back(line);
    // Must stop the test on failure, since the checks below index both lines. They also fix the
    // order: agent before hq.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("store agent"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("head office"), std::string::npos) << lines[1];
    for (const auto& line : lines) EXPECT_LE(line.size(), 80u) << line;
    // Their own command lines: after a kalto option they say where they belong.
    EXPECT_EQ(RunProgram({KALTO_CHAIN_PROGRAM, "--quiet", "agent", "--config", "x.json"}, folder + "/late.log"), 2);
    std::ifstream late(folder + "/late.log");
    // The extra parentheses around the first iterator are needed: without them C++ reads this line
    // as the declaration of a function.
    const std::string said((std::istreambuf_iterator<char>(late)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("'agent' must be the first word: kalto agent --help"), std::string::npos) << said;
}

TEST(HqCommands, ExitCodesByClassOfFailure) {
    TestBroker broker({"S1"});
    broker.Start();
    const std::string folder = FreshFolder("hq-exits");
    const std::string config = WriteHqConfig(broker, folder, broker.PasswordFile("hq"));
    WriteText(folder + "/wrong.pass", "wrong\n");
    const std::string wrongPassword = WriteHqConfig(broker, folder, folder + "/wrong.pass");
    WriteText(folder + "/broken.json", "[{\"LFCode\": 1,");
    WriteText(folder + "/lines.jsonl", "{\"Key\": 1, \"PLU\": 1}\nnot json\n");
    struct Case {
        const char* what;
        std::string config;
        std::vector<std::string> args;
        int code;
    };
    // Here 2 answers a command line that does not parse into a known command, 3 unusable or absent
    // input, and 4 a broker login that fails. A push that lacks its file gives 3, not 2.
    const std::vector<Case> cases = {
        {"an unknown kind", config, {"push", "--stores", "all", "reboot"}, 2},
        {"no subcommand", config, {}, 2},
        {"records that are not JSON", config, {"push", "--stores", "all", "items", folder + "/broken.json"}, 3},
        {"a bad line of JSON lines", config, {"push", "--stores", "all", "hotkeys", folder + "/lines.jsonl"}, 3},
        {"a push without its file", config, {"push", "--stores", "all", "items"}, 3},
        {"a store the head office has no key for", config, {"push", "--stores", folder + "/none.txt", "ping"}, 3},
        {"a wrong broker password", wrongPassword, {"status"}, 4},
    };
    // The table holds only the path, so the file may be written after it, but it must exist before
    // the loop: the case is about S9, a store not configured here, not about an absent file.
    WriteText(folder + "/none.txt", "S9\n");
    for (const auto& c : cases) {
        const HqRun r = Hq(c.config, c.args);
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
    }
}

}  // namespace
}  // namespace kalto::test
