// What the tool says when something is wrong, through the built program: the file, the folder
// or the port named with the reason, a fault of many lines said once with the count, numbers as
// the file wrote them, and long lines broken between words on an 80-column terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/binary_run.hpp"
#include "cli/run_cli.hpp"
#include "cli/temp_file.hpp"
#include "support/sim_fixture.hpp"

namespace kalto::test {
namespace {

// Builds a command line aimed at one running simulator: the connection options come first, then
// the caller's command. The address and port are read from sim here, so sim must already be
// running and must stay alive until the tool has ended.
std::vector<std::string> AtSim(const SimScale& sim, std::vector<std::string> args) {
    std::vector<std::string> all = {"-q", "--udp", sim.Address(), "--port", std::to_string(sim.Port()), "--retry-interval",
                                    "60"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

std::string WesternRows(int rows) {
    std::string csv = "LFCode,Name,UnitPrice\n";
    for (int i = 1; i <= rows; ++i) csv += std::to_string(i) + ",Café € " + std::to_string(i) + ",1.00\n";
    return csv;
}

TEST(KaltoWording, AFaultOfEveryRowIsSaidOnceWithTheCount) {
    SimScale sim;
    const BinaryRun r = RunKaltoBinary(
        AtSim(sim, {"--codepage", "latin1", "plu", "push", WriteTemp("w_many.csv", WesternRows(300))}));
    EXPECT_EQ(r.code, 3);
    const auto lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 6u) << r.err;  // three rows, the rest counted, the total, nothing sent
    EXPECT_NE(lines[0].find("line 2 column 2 (Name): \"Café € 1\" holds \"€\", which the code page latin1 cannot show"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[3].find(
                  "the same on 297 more lines (Name holds \"€\", which the code page latin1 cannot show; lines 5 to 301)"),
              std::string::npos)
        << lines[3];
    EXPECT_NE(lines[4].find("300 errors"), std::string::npos) << lines[4];
    // All rows are checked before the first request goes out, so a faulty file leaves the scale
    // untouched.
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

TEST(KaltoWording, AFileThatCannotBeReadSaysWhy) {
    // Creating a folder that already exists is no error here, so the test can run again over what
    // an earlier run left.
    const std::string folder = testing::TempDir() + "w_folder";
    std::filesystem::create_directories(folder);
    const struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{"--sim", "plu", "push", folder}, 3, folder + " is a folder, not a file"},
        {{"--sim", "plu", "push", folder + "/nosuch.csv"}, 3, "cannot read " + folder + "/nosuch.csv: there is no such file"},
        {{"fleet", "ping", "--scales", folder + "/nosuch.txt"},
         3,
         "cannot read the scales file " + folder + "/nosuch.txt: there is no such file"},
        {{"--sim", "--settings", folder, "ping"}, 3, "the settings file " + folder + " is a folder, not a file"},
        {{"--serial", "/dev/kalto-no-such-port", "ping"},
         8,
         "cannot open the serial port /dev/kalto-no-such-port: No such file or directory"},
    };
    // A file problem ends with code 3 and a port that does not open with code 8. The last row
    // expects the POSIX system's own words for the missing device.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const BinaryRun r = RunKaltoBinary(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The reason must stand in place of vaguer words: a folder or a missing file may not be
        // reported as merely unopenable or as empty.
        EXPECT_EQ(r.err.find("cannot be opened"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("the file is empty"), std::string::npos) << r.err;
    }
}

// A difference shows both values with the decimals of the field, as the file writes them.
TEST(KaltoWording, VerifyShowsPricesWithTheirDecimals) {
    SimScale forgetful;
    // Replaces the simulator's answer to command 11: it stores an altered copy of the records and
    // still acknowledges. The push itself therefore looks successful, and only the reading back
    // that --verify asks for can find the difference. The copy takes 256 bytes unchecked, so the
    // request must carry at least that many.
    forgetful.scale.On(11, sim::AnyArgument, [](sim::ScaleSim& s, const sim::Request& req) -> std::optional<sim::Reply> {
        std::array<uint8_t, 256> payload;
        std::copy_n(req.payload.begin(), 256, payload.begin());
        // Turns the stored price from 517.60 into 517.99, because one byte holds the last two
        // digits.
        payload[43 + 3] = 0x99;  // the lowest price digits of the first record
        s.memory.plus.Write(payload);
        return sim::Reply::Acknowledge();
    });
    const BinaryRun r = RunKaltoBinary(
        AtSim(forgetful,
              {"plu", "push", WriteTemp("w_verify.csv", "LFCode,Name,UnitPrice,WeightUnit,Tare\n1,A,517.60,4,0.010\n"),
               "--verify"}));
    EXPECT_EQ(r.code, 6) << r.err;
    // Comparing the whole output also shows that no other field, such as the tare of 0.010, is
    // reported as different.
    EXPECT_EQ(r.out, "item 1: UnitPrice is 517.99 on the scale, 517.60 in the file\n");
}

TEST(KaltoWording, TheCaptureSummaryLeavesTheEmptySlotsOut) {
    SimScale sim;
    const std::string capture = testing::TempDir() + "w_capture.pcapng";
    // A capture left by an earlier run must not add its requests to the summary.
    std::filesystem::remove(capture);
    BinaryRun r = RunKaltoBinary(
        AtSim(sim, {"--capture", capture, "plu", "push", WriteTemp("w_two.csv", "LFCode,Name\n1001,A\n1002,B\n")}));
    ASSERT_EQ(r.code, 0) << r.err;
    r = RunKaltoBinary({"capture", "summary", capture});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("items 1001,1002  acknowledged"), std::string::npos) << r.out;
    // An unused slot would show as code 0 listed after the last item.
    EXPECT_EQ(r.out.find("1002,0"), std::string::npos) << r.out;
}

// On a terminal a long line breaks between words, each part within the width.
TEST(KaltoWording, LongLinesBreakBetweenWordsOnATerminal) {
    SimScale sim;
    const std::string file = WriteTemp("w_wrapped_line.csv", WesternRows(1));
    // Both runs get the same arguments, so they say the same words and differ only in where lines
    // break.
    const std::vector<std::string> args = AtSim(sim, {"--codepage", "latin1", "plu", "push", file});
    const BinaryRun plain = RunKaltoBinary(args);
    const BinaryRun shown = RunOnTerminal(args, 80);
    EXPECT_EQ(shown.code, 3);
    std::vector<std::string> plainWords, shownWords;
    for (const std::string& line : Lines(plain.err)) {
        std::istringstream words(line);
        // The prefix is left out on both sides because a wrapped line repeats it on each part,
        // which would make the word counts differ.
        for (std::string w; words >> w;)
            if (w != "kalto:") plainWords.push_back(w);
    }
    bool wrapped = false;
    for (std::string line : Lines(shown.out)) {
        // The terminal ends its lines with CR LF; a CR left on would count as a column.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Counts characters, not bytes, by skipping UTF-8 continuation bytes (0x80 to 0xBF): the
        // three bytes of € count once.
        const auto columns = std::count_if(line.begin(), line.end(),
                                           [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
        EXPECT_LE(columns, 79) << line;
        // Three spaces after the prefix mark a continued part. At least one must appear, or the
        // test would pass without any line being broken.
        wrapped = wrapped || line.rfind("kalto:   ", 0) == 0;
        std::istringstream words(line);
        for (std::string w; words >> w;)
            if (w != "kalto:") shownWords.push_back(w);
    }
    EXPECT_TRUE(wrapped) << shown.out;
    // Equal words in equal order mean that no break fell inside a word and nothing was lost or
    // repeated.
    EXPECT_EQ(shownWords, plainWords) << shown.out;
}

}  // namespace
}  // namespace kalto::test
