// Label messages end to end, and the record texts the pulls read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/run_cli.hpp"
#include "cli/temp_file.hpp"
#include "support/sim_fixture.hpp"
#include "kaltodrv.h"
#include "tools/kalto/record_output.hpp"

namespace kalto::test {
namespace {

TEST(CliMessages, PushPullVerifyAndClear) {
    SimScale sim;
    // The second message holds a line break inside its quoted cell, with the same \r\n that ends
    // the rows, so a reader that split the file at line ends first would tear it apart.
    const std::string file = WriteTemp("messages.csv",
                                       "Number,MsgText\r\n1,Keep refrigerated at 0-4 °C\r\n"
                                       "7,\"Fromage au lait cru.\r\nÀ consommer avant la date indiquée.\"\r\n");
    CliRun r = RunCli(At(sim.Address(), {"messages", "push", file, "--verify"}, sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    r = RunCli(At(sim.Address(), {"messages", "pull"}, sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = Lines(r.out);
    // Still one line per record although message 7 has two lines of text: JSON writes the break as
    // an escape.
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
    // The faulty record stands on the file's third line, after the bracket and the first record.
    // Its key "MsgText" begins at character 15 there, which gives the position in the expected
    // error.
    const std::string file = WriteTemp("messages_long.json",
                                       "[\n{\"Number\": 1, \"MsgText\": \"short\"},\n{\"Number\": 2, \"MsgText\": \"" +
                                           std::string(250, 'x') + "\"}\n]");
    const CliRun r = RunCli(At(sim.Address(), {"messages", "push", file}, sim.Port()));
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("line 3 column 15 (MsgText): does not fit a label message: 250 bytes"), std::string::npos) << r.err;
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

// The tool checks a file with the library's measure, so that what it passes the library takes
// and what it refuses the library would refuse too: leading blanks take places, a last line
// break and blanks after the text do not, and the second line table leaves less room.
TEST(CliMessages, TheToolRefusesExactlyTheTextsTheLibraryRefuses) {
    // Tool and library each write to a scale of their own, so neither push can affect the other's
    // result.
    SimScale toolScale;
    SimScale libraryScale;
    KaltoScale* handle = nullptr;
    const std::string target = "udp:" + libraryScale.Address() + ":" + std::to_string(libraryScale.Port());
    ASSERT_EQ(kaltoScaleOpen(target.c_str(), "", &handle), KALTO_OK);
    std::string sevenBreaks;
    for (int i = 0; i < 7; ++i) sevenBreaks += "ab\n";
    // The pairs sit on both sides of a limit. The seven short lines are 21 bytes, so the last two
    // texts are 234 and 235 bytes long: far below 246, yet the second is already too long.
    const std::string texts[] = {
        std::string(246, 'x'),
        std::string(247, 'x'),
        " " + std::string(246, 'x'),
        "   " + std::string(243, 'x'),
        std::string(246, 'x') + "\n",
        std::string(246, 'x') + "   ",
        sevenBreaks + std::string(241 - 28, 'x'),
        sevenBreaks + std::string(242 - 28, 'x'),
    };
    int refused = 0;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        // The outer braces make an array of one object. The same dump goes to the library and into
        // the tool's file, so both judge identical bytes.
        const std::string records = nlohmann::json::array({{{"Number", 4}, {"MsgText", text}}}).dump();
        const int32_t library = kaltoScaleMessagesPush(handle, records.c_str());
        const CliRun r = RunCli(
            At(toolScale.Address(), {"messages", "push", WriteTemp("measure.json", records), "--verify"}, toolScale.Port()));
        // 1 is the library's result when it takes the single record; any other must be the
        // bad-argument error, matched by exit code 3 from the tool.
        if (library == 1) {
            EXPECT_EQ(r.code, 0) << r.err;
        } else {
            ++refused;
            EXPECT_EQ(library, KALTO_ERR_BAD_ARGUMENT);
            EXPECT_EQ(r.code, 3) << r.err;
            EXPECT_NE(r.err.find("(MsgText): does not fit a label message"), std::string::npos) << r.err;
        }
    }
    // Agreement alone would also hold if both sides took everything. Three must fail: 247 letters,
    // 246 behind a leading blank, and the longer text with seven breaks.
    EXPECT_EQ(refused, 3);
    // The handle opened above belongs to this test and is released here, after the last push
    // through it.
    kaltoScaleClose(handle);
}

}  // namespace
}  // namespace kalto::test
