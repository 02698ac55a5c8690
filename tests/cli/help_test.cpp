// Help that helps, through the built program in an 80-column terminal: a command without its
// subcommand lists them, every help page fits the width, a misspelt option anywhere on the line
// is named with the one meant, and the target forms the hints offer work.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "cli/binary_run.hpp"
#include "cli/run_cli.hpp"

namespace kalto::test {
namespace {

// The names under "Subcommands:" of a help page.
std::vector<std::string> SubcommandsOf(const std::string& help) {
    std::vector<std::string> names;
    bool inList = false;
    for (const std::string& line : Lines(help)) {
        if (line == "Subcommands:") {
            inList = true;
            continue;
        }
        if (!inList) continue;
        if (line.empty() || line[0] != ' ') break;
        if (line.size() < 3 || line[2] == ' ') continue;  // a description's next line
        std::istringstream words(line);
        std::string name;
        words >> name;
        names.push_back(name);
    }
    return names;
}

void ExpectFits(const std::string& text, const std::string& what) {
    for (const std::string& line : Lines(text)) EXPECT_LE(line.size(), 80u) << what << ": " << line;
}

TEST(KaltoHelp, ACommandWithoutItsSubcommandListsThem) {
    const struct Case {
        std::vector<std::string> args;
        int code;
        std::vector<std::string> listed;
    } cases[] = {
        {{},
         2,
         {"ping", "plu", "hotkeys", "messages", "nutrition", "sales", "weight", "raw", "fleet", "demo", "capture", "help"}},
        {{"help"}, 0, {"ping", "plu", "fleet", "help"}},
        {{"plu"}, 2, {"push", "pull", "clear"}},
        {{"help", "plu"}, 0, {"push", "pull", "clear"}},
        {{"fleet", "push"}, 2, {"plu", "hotkeys", "messages", "nutrition-table", "nutrition"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "kalto" : c.args.back());
        const BinaryRun r = RunKaltoBinary(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        const auto listed = SubcommandsOf(r.out);
        for (const std::string& name : c.listed)
            EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name << "\n" << r.out << r.err;
    }
}

// Every page, found from the lists themselves, in a terminal of 80 columns: no line wider, the
// usage line with one space between the words, the value names without validator text.
TEST(KaltoHelp, EveryHelpPageFitsEightyColumns) {
    std::vector<std::vector<std::string>> pending = {{}};
    std::set<std::string> skipped = {"agent", "hq"};  // their own command lines
    std::size_t pages = 0;
    while (!pending.empty()) {
        const std::vector<std::string> path = pending.back();
        pending.pop_back();
        std::vector<std::string> args = {"help"};
        args.insert(args.end(), path.begin(), path.end());
        const BinaryRun r = RunOnTerminal(args, 80);
        std::string shown = "kalto";
        for (const std::string& w : path) shown += " " + w;
        SCOPED_TRACE(shown);
        ASSERT_EQ(r.code, 0) << r.out;
        ++pages;
        ExpectFits(r.out, shown);
        const auto usage = r.out.find("Usage: " + shown + " ");
        ASSERT_NE(usage, std::string::npos) << r.out;
        const std::string usageLine = r.out.substr(usage, r.out.find('\n', usage) - usage);
        EXPECT_EQ(usageLine.find("  "), std::string::npos) << usageLine;
        EXPECT_FALSE(std::regex_search(r.out, std::regex(":(INT|UINT|FLOAT|TEXT)\\b|in \\[[0-9]"))) << r.out;
        for (const std::string& sub : SubcommandsOf(r.out)) {
            if (path.empty() && skipped.count(sub)) continue;
            std::vector<std::string> next = path;
            next.push_back(sub);
            pending.push_back(next);
        }
    }
    EXPECT_GE(pages, 30u);
}

TEST(KaltoHelp, AMisspeltOptionAfterTheFileIsNamedWithTheOneMeant) {
    const struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--sim", "plu", "push", "store.csv", "--verfy"}, "unknown option '--verfy' of 'push'; did you mean '--verify'?"},
        {{"--sim", "plu", "pull", "-o", "x.csv", "--formt", "csv"},
         "unknown option '--formt' of 'pull'; did you mean '--format'?"},
        {{"--sim", "raw", "send", "14", "2", "--yse"}, "unknown option '--yse' of 'send'; did you mean '--yes'?"},
        {{"help", "plu", "psh"}, "no command 'psh'; did you mean 'push'?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const BinaryRun r = RunKaltoBinary(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(KaltoHelp, TheSerialFormTheHintOffersNamesThePortAndTheSpeed) {
    BinaryRun r = RunKaltoBinary({"--serial", "/dev/kalto-no-such-port:19200", "--retries", "0", "ping"});
    EXPECT_EQ(r.code, 8) << r.err;
    EXPECT_NE(r.err.find("/dev/kalto-no-such-port"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("/dev/kalto-no-such-port:19200"), std::string::npos) << r.err;
    r = RunKaltoBinary({"--serial", "/dev/ttyS0:19200", "--baud", "9600", "ping"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--serial /dev/ttyS0:19200 names 19200 baud, --baud 9600"), std::string::npos) << r.err;
    r = RunKaltoBinary({"--serial", "/dev/ttyS0:1234", "ping"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("the speed must be one of 9600, 19200, 38400, 57600, 115200"), std::string::npos) << r.err;
}

// The head-office commands keep their own options; help reaches the subcommand asked for.
TEST(KaltoHelp, HelpOnAHeadOfficeSubcommandShowsThatSubcommand) {
    if (RunKaltoBinary({"help"}).out.find("  hq ") == std::string::npos) GTEST_SKIP() << "built without the chain tools";
    const BinaryRun r = RunKaltoBinary({"help", "hq", "push"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Usage: kalto hq push"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kalto::test
