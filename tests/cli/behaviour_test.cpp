// What people expect of the tool as it runs, through the built program: a hotkey push that
// says what it empties (or keeps it), a sales pull with a bar and the time left, the fleet's
// table within 80 columns, exit codes that fit what happened, and "-o -" as standard output.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/binary_run.hpp"
#include "cli/run_cli.hpp"
#include "cli/temp_file.hpp"
#include "support/sim_fixture.hpp"
#include "sim/sales_store.hpp"

namespace kalto::test {
namespace {

// Puts the simulator's address and a short retry interval before the command's own arguments.
// Tests that look at notices or the progress bar pass quiet as false, which leaves out -q.
std::vector<std::string> AtSim(const SimScale& sim, std::vector<std::string> args, bool quiet = true) {
    std::vector<std::string> all = {"--udp", sim.Address(), "--port", std::to_string(sim.Port()), "--retry-interval", "200"};
    if (quiet) all.insert(all.begin(), "-q");
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// Counts UTF-8 characters rather than bytes by skipping continuation bytes (10xxxxxx): "é" is the
// two bytes C3 A9 and counts as one column.
std::size_t Columns(const std::string& line) {
    return static_cast<std::size_t>(
        std::count_if(line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The pieces a terminal shows: lines, and the redraws of a line after each carriage return.
std::vector<std::string> Shown(const std::string& text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    // The text after the last break counts too, even when empty: "a\rb\n" gives "a", "b" and "".
    pieces.push_back(piece);
    return pieces;
}

TEST(KaltoBehaviour, AHotkeyPushSaysWhichKeysItEmptiesOrKeepsThem) {
    SimScale sim;
    std::string twelve = "Key,PLU\n";
    // Key 1 holds 1001 and so on up to key 12 with 1012.
    for (int k = 1; k <= 12; ++k) twelve += std::to_string(k) + "," + std::to_string(1000 + k) + "\n";
    ASSERT_EQ(RunKaltoBinary(AtSim(sim, {"hotkeys", "push", WriteTemp("b_twelve.csv", twelve)})).code, 0);
    const std::string one = WriteTemp("b_one.csv", "Key,PLU\n3,2000\n");

    // The merge comes first because it must leave all twelve keys filled; the push without --merge
    // below counts on finding them.
    BinaryRun r = RunKaltoBinary(AtSim(sim, {"hotkeys", "push", one, "--merge", "--verify"}, false));
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    r = RunKaltoBinary(AtSim(sim, {"hotkeys", "pull", "--format", "csv"}));
    // The header and twelve keys: key 3 has its new item and key 12 still its old one.
    EXPECT_EQ(Lines(r.out).size(), 13u) << r.out;
    EXPECT_NE(r.out.find("\n3,2000\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n12,1012\n"), std::string::npos) << r.out;

    r = RunKaltoBinary(AtSim(sim, {"hotkeys", "push", one}, false));
    ASSERT_EQ(r.code, 0) << r.err;
    // Twelve keys were filled and the file names only key 3, which leaves 11 to be emptied.
    EXPECT_NE(r.err.find("page 1: 11 keys that held an item are emptied (the file does not name them; --merge keeps them)"),
              std::string::npos)
        << r.err;
    r = RunKaltoBinary(AtSim(sim, {"hotkeys", "pull", "--format", "csv"}));
    EXPECT_EQ(r.out, "Key,PLU\n3,2000\n");
}

TEST(KaltoBehaviour, ASalesPullShowsABarAndTheTimeLeftWithinTheTerminal) {
    SimScale sim;
    for (int i = 0; i < 300; ++i) {
        sim::SimSale sale;
        sale.pluCode = 1000 + i;
        sale.unitPriceSteps = sale.totalPriceSteps = 199;
        sale.name = "Bananas";
        sim.scale.memory.sales.Add(sale);
    }
    sim.scale.faults.delayMs = 10;  // 151 exchanges: 1.5 s at least
    const BinaryRun r = RunOnTerminal(AtSim(sim, {"sales", "pull", "-o", testing::TempDir() + "b_sales.csv"}, false), 80);
    ASSERT_EQ(r.code, 0) << r.out;
    bool bar = false, left = false;
    for (const std::string& piece : Shown(r.out)) {
        // One column less than the terminal's 80, since text in the last column can make a
        // terminal wrap, and a carriage return would then no longer go back to the start of the
        // bar.
        EXPECT_LE(Columns(piece), 79u) << piece;
        // The line is redrawn with carriage returns and plain text only, without escape sequences.
        EXPECT_EQ(piece.find('\x1b'), std::string::npos) << piece;
        // Both parts must be in the same piece, so that they belong to one drawing of the bar.
        bar = bar || (piece.find("pull sales [#") != std::string::npos && piece.find("/300 sales (") != std::string::npos);
        left = left || piece.find(" left") != std::string::npos;
    }
    EXPECT_TRUE(bar) << r.out;
    EXPECT_TRUE(left) << r.out;
}

TEST(KaltoBehaviour, TheFleetTableFitsEightyColumnsWithoutRepeatingTheTarget) {
    SimScale answers, silent;
    silent.scale.faults.silent = true;
    const std::string scales = WriteTemp("b_fleet.txt", "udp:" + answers.Target() + "\nudp:" + silent.Target() + "\n");
    const std::string folder = testing::TempDir() + "b_fleet_sales";
    // One retry makes the two attempts named in the last check, and the short interval keeps the
    // silent scale from holding up the test.
    const BinaryRun r = RunOnTerminal({"--retry-interval", "100", "--retries", "1", "--no-progress", "fleet", "pull",
                                       "--scales", scales, "sales", "-o", folder},
                                      80);
    // One scale answered and one did not; a fleet run that fails in part has its own exit code, 7.
    EXPECT_EQ(r.code, 7) << r.out;
    bool failedRow = false;
    for (const std::string& piece : Shown(r.out)) {
        EXPECT_LE(Columns(piece), 79u) << piece;
        // rfind from position 0 can only match at the start, so this picks the row that begins
        // with the silent scale's target.
        if (piece.rfind("udp:" + silent.Target(), 0) == 0) {
            failedRow = true;
            // The search starts after "udp:" (4 characters) and the address, so it finds only a
            // second mention.
            EXPECT_EQ(piece.find(silent.Address(), 4 + silent.Address().size()), std::string::npos) << piece;  // named once
            EXPECT_NE(piece.find("FAILED"), std::string::npos) << piece;
        }
        if (piece.rfind("udp:" + answers.Target(), 0) == 0) EXPECT_EQ(piece.find(folder), std::string::npos) << piece;
    }
    // Without this the checks inside the loop would pass unnoticed if no row had matched.
    EXPECT_TRUE(failedRow) << r.out;
    EXPECT_NE(r.out.find("no answer after 2 attempts"), std::string::npos) << r.out;
}

TEST(KaltoBehaviour, ExitCodesFitWhatHappened) {
    // The .invalid domain is reserved and never resolves. An unknown host is exit code 2, as for a
    // bad command line, not the 4 of a scale that stays silent.
    BinaryRun r = RunKaltoBinary({"--udp", "kalto-no-such-host.invalid", "ping"});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("the host name kalto-no-such-host.invalid is not known"), std::string::npos) << r.err;

    // Ctrl-C is how a watch ends: 130, as for every other command stopped so.
    SimScale sim;
    sim.scale.memory.weight.SetWeight(1.5);
    KaltoProcess watch(AtSim(sim, {"weight", "--watch", "--interval", "50"}));
    // The signal must come after a first reading, or it could reach the program before it is
    // watching.
    ASSERT_TRUE(watch.WaitForText("1.500 kg")) << "a first reading";
    watch.Signal(SIGINT);
    r = watch.Wait();
    // 130 is 128 plus SIGINT's number, 2.
    EXPECT_EQ(r.code, 130) << r.err;
    EXPECT_NE(r.out.find("1.500 kg"), std::string::npos) << r.out;  // it was watching, not ended by the signal itself
}

TEST(KaltoBehaviour, ADashForOutputIsStandardOutput) {
    SimScale sim;
    ASSERT_EQ(RunKaltoBinary(AtSim(sim, {"plu", "push", WriteTemp("b_dash.csv", "LFCode,Name\n7,Seven\n")})).code, 0);
    // A file named "-" left in the working folder by an earlier run would fail the last check,
    // though this run did not write it.
    std::filesystem::remove("-");
    const BinaryRun r = RunKaltoBinary(AtSim(sim, {"plu", "pull", "-o", "-", "--format", "csv"}));
    ASSERT_EQ(r.code, 0) << r.err;
    // The header must be the very first thing on standard output, so that the CSV can be piped on
    // as it is.
    EXPECT_EQ(r.out.rfind("LFCode,Name,", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n7,Seven,"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists("-"));
}

// One kalto at a time on a scale: a second run refuses, naming the first, or waits for it.
TEST(KaltoBehaviour, ASecondRunOnTheSameScaleRefusesOrWaits) {
    SimScale sim;
    sim.scale.memory.weight.SetWeight(1.5);
    // Holds the scale until the SIGINT further down; the reading awaited next proves that it has
    // it.
    KaltoProcess watch(AtSim(sim, {"weight", "--watch", "--interval", "50"}));
    ASSERT_TRUE(watch.WaitForText("1.500 kg")) << "a first reading: the watch has the scale";
    BinaryRun second = RunKaltoBinary(AtSim(sim, {"ping"}));
    EXPECT_EQ(second.code, 8) << second.err;
    EXPECT_NE(second.err.find("udp:" + sim.Address() + ":" + std::to_string(sim.Port()) + " is in use by pid "), std::string::npos)
        << second.err;
    // The refusal also shows the holder's command and since when it has been running, so a user
    // can tell which run is in the way.
    EXPECT_NE(second.err.find("weight --watch --interval 50, since "), std::string::npos) << second.err;
    // Another scale is free.
    SimScale other;
    EXPECT_EQ(RunKaltoBinary(AtSim(other, {"ping"})).code, 0);

    // Not quiet, and with -v, because the test reads the notice that it is waiting.
    KaltoProcess waiting(AtSim(sim, {"-v", "--lock-wait", "60", "ping"}, false));
    ASSERT_TRUE(waiting.WaitForText("udp:" + sim.Address() + ":" + std::to_string(sim.Port()) + " is in use by pid "))
        << "it found the scale taken";
    EXPECT_TRUE(waiting.WaitForText("; waiting up to 60 s"));
    // The watch is stopped only after the other run has reported the scale as taken; any earlier,
    // and that run might find it free and never wait.
    watch.Signal(SIGINT);
    EXPECT_EQ(watch.Wait().code, 130);
    // Once the scale is free the waiting run goes on by itself and completes its ping.
    second = waiting.Wait();
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_NE(second.out.find("login acknowledged"), std::string::npos) << second.out;
}

}  // namespace
}  // namespace kalto::test
