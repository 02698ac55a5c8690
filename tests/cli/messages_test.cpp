// Label messages end to end, and the record texts the pulls read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/run_cli.hpp"
#include "cli/temp_file.hpp"
#include "support/sim_fixture.hpp"
#include "tools/kalto/record_output.hpp"

namespace kalto::test {
namespace {

TEST(CliMessages, PushPullVerifyAndClear) {
    SimScale sim;
    const std::string file = WriteTemp("messages.csv",
                                       "Number,MsgText\r\n1,Keep refrigerated at 0-4 °C\r\n"
                                       "7,\"Fromage au lait cru.\r\nÀ consommer avant la date indiquée.\"\r\n");
    CliRun r = RunCli(At(sim.Address(), {"messages", "push", file, "--verify"}, sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    r = RunCli(At(sim.Address(), {"messages", "pull"}, sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    const auto first = nlohmann::json::parse(lines[0]);
    const auto second = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(first["Number"], 1);
    EXPECT_EQ(first["MsgText"], "Keep refrigerated at 0-4 °C");
    EXPECT_EQ(second["Number"], 7);
    EXPECT_EQ(second["MsgText"], "Fromage au lait cru.\r\nÀ consommer avant la date indiquée.");

    ASSERT_EQ(RunCli(At(sim.Address(), {"messages", "clear", "--yes"}, sim.Port())).code, 0);
    r = RunCli(At(sim.Address(), {"messages", "pull"}, sim.Port()));
    EXPECT_EQ(r.out, "");
}

TEST(CliMessages, ATextNoMessageCanHoldIsRefusedWithItsLine) {
    SimScale sim;
    const std::string file = WriteTemp("messages_long.json",
                                       "[\n{\"Number\": 1, \"MsgText\": \"short\"},\n{\"Number\": 2, \"MsgText\": \"" +
                                           std::string(250, 'x') + "\"}\n]");
    const CliRun r = RunCli(At(sim.Address(), {"messages", "push", file}, sim.Port()));
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("line 3 column 15 (MsgText): does not fit a label message: 250 bytes"), std::string::npos) << r.err;
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

}  // namespace
}  // namespace kalto::test
