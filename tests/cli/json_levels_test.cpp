// Results for scripts (--json: one object with the command, ok, exit and what it found) and the
// levels of what goes to stderr (-q errors only, the default notes and progress, -v the
// session's steps too).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/run_cli.hpp"
#include "cli/temp_file.hpp"
#include "support/sim_fixture.hpp"

namespace kalto::test {
namespace {

using nlohmann::json;

// The target and timing options go ahead of the command's own words. A short retry interval and a
// single retry let a silent scale fail quickly, and --no-progress keeps progress out of stderr,
// which the tests compare or parse.
std::vector<std::string> AtSim(const SimScale& sim, std::vector<std::string> args) {
    std::vector<std::string> all = {
        "--udp",     sim.Address(), "--port",       std::to_string(sim.Port()), "--retry-interval", "60",
        "--retries", "1",           "--no-progress"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

TEST(KaltoJson, PingPushPullAndFailuresGiveOneObject) {
    SimScale sim, silent;
    silent.scale.faults.silent = true;
    // The form in which a result names its scale, with the udp: prefix, though the command line
    // gave address and port as separate options.
    const std::string target = "udp:" + sim.Address() + ":" + std::to_string(sim.Port());

    CliRun r = RunCli(AtSim(sim, {"--json", "ping"}));
    ASSERT_EQ(r.code, 0) << r.err;
    json j = json::parse(r.out);
    EXPECT_EQ(j["command"], "ping");
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["exit"], 0);
    EXPECT_EQ(j["target"], target);
    EXPECT_EQ(j["login"], true);
    EXPECT_EQ(j["logout"], true);
    EXPECT_TRUE(j["ms"].is_number());

    r = RunCli(AtSim(sim, {"--json", "plu", "push", WriteTemp("j_items.csv", "LFCode,Name\n1,A\n2,B\n"), "--verify"}));
    ASSERT_EQ(r.code, 0) << r.err;
    j = json::parse(r.out);
    EXPECT_EQ(j["command"], "plu push");
    EXPECT_EQ(j["pushed"], "2 items");
    // With --verify the object carries both the verdict and the list of differences, which is
    // present and empty when nothing differs.
    EXPECT_EQ(j["verified"], true);
    EXPECT_EQ(j["differences"], json::array());

    // The records on stdout, the object on stderr's last line.
    r = RunCli(AtSim(sim, {"--json", "plu", "pull"}));
    ASSERT_EQ(r.code, 0) << r.err;
    // The two items pushed above come back as one JSON line each. Without -o there is no output
    // file, so "file" is null below.
    EXPECT_EQ(Lines(r.out).size(), 2u);
    j = json::parse(Lines(r.err).back());
    EXPECT_EQ(j["records"], 2);
    EXPECT_TRUE(j["file"].is_null());

    // A failed command still prints its object on stdout, and "exit" in it repeats the process's
    // exit code.
    r = RunCli(AtSim(silent, {"--json", "ping"}));
    EXPECT_EQ(r.code, 4);
    j = json::parse(r.out);
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["exit"], 4);
    EXPECT_NE(j["error"].get<std::string>().find("no answer"), std::string::npos);
}

TEST(KaltoJson, AFleetGivesEveryScaleAndTheCounts) {
    SimScale a, silent;
    silent.scale.faults.silent = true;
    // One target per line. The checks below index "scales" by position, so they also hold the
    // results to the order of this file.
    const std::string scales = WriteTemp("j_fleet.txt", "udp:" + a.Target() + "\nudp:" + silent.Target() + "\n");
    const CliRun r = RunCli(
        {"--json", "--retry-interval", "60", "--retries", "1", "--no-progress", "fleet", "ping", "--scales", scales});
    // One scale out of two failing gives the fleet's own code 7, while the silent scale's entry
    // keeps the 4 that a single ping would return.
    EXPECT_EQ(r.code, 7);
    const json j = json::parse(r.out);  // nothing else on stdout: no table
    EXPECT_EQ(j["command"], "fleet ping");
    EXPECT_EQ(j["succeeded"], 1);
    EXPECT_EQ(j["failed"], 1);
    ASSERT_EQ(j["scales"].size(), 2u);
    EXPECT_EQ(j["scales"][0]["scale"], "udp:" + a.Address() + ":" + std::to_string(a.Port()));
    EXPECT_EQ(j["scales"][0]["ok"], true);
    EXPECT_EQ(j["scales"][1]["exit"], 4);
    EXPECT_TRUE(j["scales"][1]["seconds"].is_number());
}

TEST(KaltoLevels, QuietNotesAndVerbose) {
    SimScale sim;
    const std::string file = WriteTemp("l_items.csv", "LFCode,Name\n1,A\n");
    // The same push runs at three levels against one scale, so the differences in stderr come from
    // the level alone.
    CliRun r = RunCli(AtSim(sim, {"-q", "plu", "push", file}));
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    r = RunCli(AtSim(sim, {"plu", "push", file}));
    // Compared whole, not searched: at the default level this note is all that a successful push
    // may write.
    EXPECT_EQ(r.err, "push 1 item: done\n");
    r = RunCli(AtSim(sim, {"-v", "plu", "push", file}));
    const std::string target = "udp:" + sim.Address() + ":" + std::to_string(sim.Port());
    EXPECT_NE(r.err.find("kalto: " + target + ": login as " + target + ", options check=0;codepage=cp1252;"), std::string::npos)
        << r.err;
    // The expected text stops at the parenthesis, so what the program adds after it is left open.
    EXPECT_NE(r.err.find("kalto: " + target + ": login acknowledged ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kalto: " + target + ": logout acknowledged"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("push 1 item: done"), std::string::npos) << r.err;
    // The embedded scale's login code is not shown.
    r = RunCli({"-v", "--sim", "ping"});
    EXPECT_NE(r.err.find("login=****;"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kalto::test
