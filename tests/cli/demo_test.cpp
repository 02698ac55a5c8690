// The README's main command: the whole session over the sample files must succeed.
#include <gtest/gtest.h>

#include "cli/run_cli.hpp"
#include "cli/temp_file.hpp"

namespace kalto::test {
namespace {

TEST(CliDemo, TheWholeSessionSucceedsOnTheSampleFiles) {
    const std::string out = testing::TempDir() + "kalto-demo-out";
    const CliRun r = RunCli({"demo", "--examples", KALTO_EXAMPLES_DIR, "--out", out});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("12 of 12 items"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("The whole session succeeded."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("exit code"), std::string::npos) << r.out;
    const auto csv = Lines(ReadText(out + "/sales.csv"));
    const auto jsonl = Lines(ReadText(out + "/sales.jsonl"));
    EXPECT_EQ(csv.size(), jsonl.size() + 1);  // the same sales, CSV with its header
    EXPECT_GT(jsonl.size(), 10u);
}

TEST(CliDemo, MissingSampleFilesAreNamed) {
    const CliRun r = RunCli({"demo", "--examples", "/nonexistent/examples", "--out", testing::TempDir() + "demo-x"});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("/nonexistent/examples"), std::string::npos);
}

}  // namespace
}  // namespace kalto::test
