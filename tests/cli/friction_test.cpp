// What a new operator runs into: misspelt commands, Ctrl-C, questions before destroying data, a
// full memory, the speed a serial scale answers at, and many scales at once. Through the built
// kalto program.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "cli/binary_run.hpp"
#include "cli/run_cli.hpp"
#include "cli/sim_target.hpp"
#include "cli/temp_file.hpp"
#include "support/serial_sim.hpp"
#include "support/settings_file.hpp"
#include "support/sim_fixture.hpp"
#include "tools/kalto/sample_sales.hpp"
#include "support/wait_until.hpp"

namespace kalto::test {
namespace {

namespace fs = std::filesystem;

// Runs the built kalto program as a separate process against simulated scales and checks exit
// codes, messages and the state left on the scale or on disk. At adds a simulator's address to a
// command line; RunKaltoBinary runs a command to its end, while KaltoProcess lets a test send a
// signal or type an answer before it waits. Faults and memory contents are set on the simulator
// before the command that is to meet them. The fleet tests build their scales file with Fleet, and
// two of them go on to run further commands on the state the first one left.
TEST(KaltoFriction, AMisspeltCommandOrOptionNamesTheOneMeant) {
    // The message names the command the word was looked up in, as in "of 'plu'", and leaves that
    // out at the top level. The cases cover swapped letters and one letter too many.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"pign"}, "unknown command 'pign'; did you mean 'ping'?"},
        {{"plu", "psuh", "x.json"}, "unknown command 'psuh' of 'plu'; did you mean 'push'?"},
        {{"sales", "pull", "--clsoe"}, "unknown option '--clsoe' of 'pull'; did you mean '--close'?"},
        {{"--udpp", "1.2.3.4", "ping"}, "unknown option '--udpp'; did you mean '--udp'?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const BinaryRun r = RunKaltoBinary(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    BinaryRun r = RunKaltoBinary({"--version"});
    EXPECT_EQ(r.code, 0);
    // rfind with position 0 can match at the start only, so this tests that the output begins with
    // the program's name.
    EXPECT_EQ(r.out.rfind("kalto ", 0), 0u) << r.out;
    r = RunKaltoBinary({"help", "plu"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("push"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("clear"), std::string::npos) << r.out;
    r = RunKaltoBinary({"help", "plu", "push"});
    EXPECT_NE(r.out.find("--verify"), std::string::npos) << r.out;
    r = RunKaltoBinary({"--help"});
    EXPECT_NE(r.out.find("130 interrupted"), std::string::npos) << r.out;
}

TEST(KaltoFriction, CtrlCDuringAPushSaysWhatWasWrittenAndExits130) {
    std::string items = "LFCode,Name,UnitPrice\n";
    for (int i = 1; i <= 2000; ++i) items += std::to_string(i) + ",Item " + std::to_string(i) + ",1.00\n";
    const std::string file = WriteTemp("interrupted_push.csv", items);
    SimScale sim;
    sim.scale.faults.delayMs = 2;  // 500 blocks of four: seconds of work
    // Started without waiting for its end, so that the signal can be sent while the push is
    // running.
    KaltoProcess kalto(At(sim, {"plu", "push", file}));
    // Twenty telegrams are past the login but far from the 500 blocks the push needs, so the
    // interrupt falls where some items are written and many are not.
    ASSERT_TRUE(WaitUntil([&] { return sim.ReceivedCount() >= 20; })) << "the push under way";
    kalto.Signal(SIGINT);
    const BinaryRun r = kalto.Wait();
    // 130 is the usual shell convention for an end by SIGINT: 128 plus signal number 2.
    EXPECT_EQ(r.code, 130) << r.err;
    // Read only after the process has ended, so the number can no longer change and can be
    // compared with the one in the message.
    const std::size_t written = sim.scale.memory.plus.Records().size();
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, 2000u);
    // The count said is the count the scale holds: the block under way was finished.
    EXPECT_NE(r.err.find("interrupted: " + std::to_string(written) + " items of 2000 written; the scale holds a mix"),
              std::string::npos)
        << r.err;
}

TEST(KaltoFriction, DestructiveCommandsAskOnATerminalAndNeedYesOtherwise) {
    SimScale sim;
    // One record is enough to tell a clear that was carried out from one that was declined.
    sim.scale.memory.plus.Append(sim::PluStore::WireRecord{'A'});
    // No terminal, no --yes: nothing is sent, not even a login.
    for (const std::vector<std::string>& cmd : {std::vector<std::string>{"plu", "clear"},
                                                {"messages", "clear"},
                                                {"nutrition", "clear"},
                                                {"raw", "send", "98", "1", "41"}}) {
        SCOPED_TRACE(cmd[0]);
        const BinaryRun r = RunKaltoBinary(At(sim, cmd));
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("add --yes"), std::string::npos) << r.err;
    }
    EXPECT_EQ(sim.ReceivedCount(), 0u);
    // On a terminal: "n" keeps the items, "y" clears them.
    BinaryRun r = KaltoProcess(At(sim, {"plu", "clear"}), {}, "n\n", KaltoBinary(), true).Wait();
    // A declined question ends with the same code as a missing --yes, so a script cannot take it
    // for success.
    EXPECT_EQ(r.code, 2) << r.err;
    // The question names the scale, so the operator can see which memory is about to be emptied.
    EXPECT_NE(r.err.find("Empty the item memory on the scale at udp:" + sim.Address()), std::string::npos) << r.err;
    EXPECT_EQ(sim.scale.memory.plus.Records().size(), 1u);
    r = KaltoProcess(At(sim, {"plu", "clear"}), {}, "y\n", KaltoBinary(), true).Wait();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(sim.scale.memory.plus.Records().empty());
}

TEST(KaltoFriction, AFullItemMemorySaysSo) {
    SimScale sim;
    {
        // The memory is filled under the simulator's lock, and the inner block gives the lock back
        // before the program connects.
        auto lock = sim.scale.Lock();
        for (int i = 0; i < 20480; ++i) sim.scale.memory.plus.Append(sim::PluStore::WireRecord{'A'});
    }
    const BinaryRun r = RunKaltoBinary(
        At(sim, {"--retries", "0", "plu", "push", WriteTemp("full.csv", "LFCode,Name\n7,Extra\n")}));
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_NE(r.err.find("the scale's item memory is full at 20480 items"), std::string::npos) << r.err;
    // Besides the limit, the message must say how much of the push got in: here none of the single
    // item.
    EXPECT_NE(r.err.find("0 items of 1 written"), std::string::npos) << r.err;
}

TEST(KaltoFriction, ASerialPingSaysTheSpeedTheScaleAnsweredAt) {
    // The scale runs at 19200 baud while the command asks for 9600, so the ping succeeds only if
    // the program goes on to other speeds. The output has to give the speed that worked, not the
    // one asked for.
    SerialSimScale scale(19200);
    const BinaryRun r = RunKaltoBinary({"--serial", scale.Port(), "--baud", "9600", "--retry-interval", "200", "ping"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("login acknowledged at 19200 baud"), std::string::npos) << r.out;
}

// Here no remark line comes first, so scale i stands on line i + 1. An entry of extra is appended
// to the line of the scale with the same index; scales beyond the end of extra get the bare
// address.
struct Fleet {
    std::vector<std::unique_ptr<SimScale>> sims;
    std::string path;
    Fleet(std::size_t count, const std::string& name, const std::vector<std::string>& extra = {}) {
        path = testing::TempDir() + name;
        std::ofstream f(path);
        for (std::size_t i = 0; i < count; ++i) {
            sims.push_back(std::make_unique<SimScale>());
            f << "udp:" << sims.back()->Address() << ":" << sims.back()->Port() << (i < extra.size() ? " " + extra[i] : "")
              << "\n";
        }
    }
};

TEST(KaltoFriction, FleetPullsSalesIntoAFileEachAndOneForAllAndClosesEachAfterItsFile) {
    Fleet fleet(3, "fleet_sales.txt");
    for (auto& sim : fleet.sims) cli::LoadSampleData(sim->scale);
    fleet.sims[2]->scale.faults.silent = true;
    const std::string folder = (fs::path(testing::TempDir()) / "fleet_sales_out").string();
    // The test compares the complete list of files in the folder, and an existing sales-all.csv
    // would change the name of the new one, so the folder must not be there at the start.
    fs::remove_all(folder);
    const BinaryRun r = RunKaltoBinary({"-q", "--retry-interval", "60", "--retries", "1", "fleet", "pull", "--scales",
                                        fleet.path, "sales", "-o", folder, "--close"});
    EXPECT_EQ(r.code, 7) << r.err << r.out;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // A directory iterator promises no order, and the ports decide how the scale files sort, so
    // both lists are sorted before they are compared.
    std::sort(names.begin(), names.end());
    const auto name = [&](std::size_t i) {
        std::string n = "sales-udp_" + fleet.sims[i]->Address() + "_" + std::to_string(fleet.sims[i]->Port()) + ".csv";
        return n;
    };
    std::vector<std::string> expected = {"sales-all.csv", name(0), name(1)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);  // nothing of the silent scale
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Lines(ReadText(folder + "/" + name(i))).size(), 37u);
        // Closing follows the saved file: the two scales with a file are closed once, the silent
        // one not at all, so its sales remain for a later pull.
        EXPECT_EQ(fleet.sims[i]->scale.memory.sales.closings, 1);
    }
    EXPECT_EQ(fleet.sims[2]->scale.memory.sales.closings, 0);
    const auto all = Lines(ReadText(folder + "/sales-all.csv"));
    // One header line and 36 records from each of two scales: 1 + 2 * 36 = 73.
    ASSERT_EQ(all.size(), 73u);
    EXPECT_EQ(all[0].rfind("Scale,LFCode,Name,SaleTime,", 0), 0u) << all[0];
    // The file for all has the scale in an added first column, and its rows begin with the first
    // scale of the scales file.
    EXPECT_EQ(all[1].rfind("udp:" + fleet.sims[0]->Address() + ":" + std::to_string(fleet.sims[0]->Port()) +
                               ",1001,Bananas,2024-03-15 08:00,",
                           0),
              0u)
        << all[1];

    // The same command again once the third scale answers: the closed scales hold nothing and
    // write no file, their files and the first file for all stay as they were; the third scale's
    // sales go to its own file and to a file for all of its own name.
    std::map<std::string, std::string> before;
    // The texts are kept to prove that the second run rewrites none of these files.
    for (const std::string& n : names) before[n] = ReadText(folder + "/" + n);
    {
        // The simulator is already running, so the fault is switched off under its lock.
        auto hold = fleet.sims[2]->scale.Lock();
        fleet.sims[2]->scale.faults.silent = false;
    }
    const BinaryRun again = RunKaltoBinary({"-q", "--retry-interval", "60", "--retries", "1", "fleet", "pull", "--scales",
                                            fleet.path, "sales", "-o", folder, "--close"});
    EXPECT_EQ(again.code, 0) << again.err << again.out;
    for (const auto& [n, text] : before) EXPECT_EQ(ReadText(folder + "/" + n), text) << n;
    EXPECT_EQ(Lines(ReadText(folder + "/" + name(2))).size(), 37u);
    // Only the third scale had sales left, so the second file for all holds its 36 records and a
    // header.
    EXPECT_EQ(Lines(ReadText(folder + "/sales-all-2.csv")).size(), 37u);
    EXPECT_EQ(fleet.sims[2]->scale.memory.sales.closings, 1);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
    // Three files from the first run and two from the second; an empty file for a closed scale
    // would raise the count.
    EXPECT_EQ(files, 5u);
}

TEST(KaltoFriction, FleetFilesNameEachScaleOnceAndMayGiveEachItsSettings) {
    const SettingsFile code4321("[Default]\nLoginCode=4321\n");
    // The first scale's line has no settings and the second one names the file with login code
    // 4321. One push can then log in to both scales, although their codes differ.
    Fleet fleet(2, "fleet_settings.txt", {"", "settings=" + code4321.Path()});
    fleet.sims[1]->scale.loginCode = 4321;
    const std::string items = WriteTemp("fleet_settings_items.csv", "LFCode,Name\n1,A\n");
    BinaryRun r = RunKaltoBinary({"-q", "fleet", "push", "--scales", fleet.path, "plu", items});
    EXPECT_EQ(r.code, 0) << r.err << r.out;
    for (auto& sim : fleet.sims) EXPECT_EQ(sim->scale.memory.plus.Records().size(), 1u);

    // A dry run has to name the number of items and scales it would have pushed to.
    r = RunKaltoBinary({"fleet", "push", "--scales", fleet.path, "plu", items, "--dry-run"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("dry run: push 1 item to 2 scales"), std::string::npos) << r.out;

    {
        std::ofstream f(fleet.path, std::ios::app);
        f << "udp:" << fleet.sims[0]->Address() << ":" << fleet.sims[0]->Port() << "\n";
    }
    // The push above has left telegrams in the counts; they are cleared so that the zero at the
    // end speaks for the refused ping alone.
    for (auto& sim : fleet.sims) sim->scale.ClearReceived();
    r = RunKaltoBinary({"-q", "fleet", "ping", "--scales", fleet.path});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("line 3: udp:" + fleet.sims[0]->Address() + ":" + std::to_string(fleet.sims[0]->Port()) +
                         " is listed twice (also on line 1)"),
              std::string::npos)
        << r.err;
    for (auto& sim : fleet.sims) EXPECT_EQ(sim->ReceivedCount(), 0u);
}

}  // namespace
}  // namespace kalto::test
