// ping, raw and weight end to end against simulators on loopback.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "cli/run_cli.hpp"
#include "support/sim_fixture.hpp"
#include "support/settings_file.hpp"

namespace kalto::test {
namespace {

TEST(CliPing, ExitCodeAndMessageNameWhatHappened) {
    struct Case {
        const char* name;
        // Sets up the simulator before the run; a lambda without captures converts to this plain
        // function pointer.
        void (*fault)(sim::ScaleSim&);
        int code;
        const char* message;  // in stderr
    } cases[] = {
        {"answers", [](sim::ScaleSim&) {}, 0, ""},
        {"silent", [](sim::ScaleSim& s) { s.faults.silent = true; }, 4, "no answer from the scale at udp:"},
        {"refuses", [](sim::ScaleSim& s) { s.faults.refuseAll = true; }, 5, "refused by the scale at udp:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimScale sim;
        c.fault(sim.scale);
        const CliRun r = RunCli(At(sim.Address(), {"--retries", "2", "ping"}, sim.Port()));
        EXPECT_EQ(r.code, c.code) << r.err;
        // For the case that answers, the message is empty and find gives 0, so this holds whatever
        // stderr has.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.code == 4) {
            EXPECT_NE(r.err.find(sim.Address()), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("after 3 attempts"), std::string::npos) << r.err;
            // Two retries after the first attempt make three frames, all of them the login: with
            // no answer the run never gets further.
            EXPECT_EQ(sim.ReceivedCount(), 3u);
        }
        if (c.code == 0) {
            // Login then logout, nothing else.
            const auto frames = sim.Received();
            ASSERT_EQ(frames.size(), 2u);
            EXPECT_EQ(frames[0].Command(), 14);
            EXPECT_EQ(frames[0].Argument(), 1);
            EXPECT_EQ(frames[1].Argument(), 2);
            EXPECT_NE(r.out.find("login acknowledged, logout acknowledged"), std::string::npos) << r.out;
        }
    }
}

TEST(CliPing, LoginCodeComesFromTheSettingsFile) {
    SimScale sim;
    sim.scale.loginCode = 4321;
    // Without a settings file the code sent is not 4321, so the simulator refuses the login, and a
    // refusal is exit code 5.
    EXPECT_EQ(RunCli(At(sim.Address(), {"--retries", "0", "ping"}, sim.Port())).code, 5);
    const SettingsFile settings("[Default]\nLoginCode=4321\n");
    const CliRun r = RunCli(At(sim.Address(), {"--settings", settings.Path(), "ping"}, sim.Port()));
    EXPECT_EQ(r.code, 0) << r.err;
    // A settings file that was asked for but cannot be read has its own exit code, 3, and the
    // message names the path; the run does not go on with defaults.
    const CliRun missing = RunCli(At(sim.Address(), {"--settings", "/nonexistent/kalto.ini", "ping"}, sim.Port()));
    EXPECT_EQ(missing.code, 3);
    EXPECT_NE(missing.err.find("/nonexistent/kalto.ini"), std::string::npos);
}

TEST(CliUsage, BadCommandLinesExitWithUsage) {
    // No simulator is needed, since each line must fail on its own: no command, an unknown one, a
    // command number above the 255 that fits its single byte, payload text that is not whole hex
    // bytes, two targets at once, and a baud rate that is not accepted.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"nonsense"},
        {"raw", "send", "300", "0"},
        {"raw", "send", "14", "3", "GG"},
        {"raw", "send", "14", "3", "0"},  // half a byte
        {"--udp", "127.0.0.1", "--serial", "/dev/null", "ping"},
        {"--serial", "/dev/null", "--baud", "4800", "ping"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_FALSE(r.err.empty());
    }
}

TEST(CliRaw, SendPutsTheBytesIntoTheFrameAndRequestPrintsTheAnswer) {
    SimScale sim;
    // The simulator acknowledges command 200 with whatever argument, so the run succeeds and the
    // frame itself can be checked.
    sim.scale.On(200, sim::AnyArgument,
                 [](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> { return sim::Reply::Acknowledge(); });
    CliRun r = RunCli(At(sim.Address(), {"raw", "send", "--yes", "200", "513", "01 02 ff"}, sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err;
    auto frames = sim.Received();
    ASSERT_EQ(frames.size(), 3u);  // login, the command, logout
    // The command is byte 0, the argument bytes 1 and 2 with the low byte first (513 is 0x0201, so
    // 01 then 02), and the payload starts at byte 3. The three bytes given do not shorten the
    // frame: it still has 261 bytes, and the byte after them is zero.
    const auto& sent = frames[1].bytes;
    ASSERT_EQ(sent.size(), 261u);
    EXPECT_EQ(sent[0], 200);
    EXPECT_EQ(sent[1], 0x01);
    EXPECT_EQ(sent[2], 0x02);
    EXPECT_EQ(sent[3], 0x01);
    EXPECT_EQ(sent[4], 0x02);
    EXPECT_EQ(sent[5], 0xFF);
    EXPECT_EQ(sent[6], 0x00);

    sim.scale.On(77, 5, [](sim::ScaleSim&, const sim::Request& request) -> std::optional<sim::Reply> {
        std::array<uint8_t, 256> payload{};
        // Bytes that count down make a shifted or reordered dump visible. The last row starts at
        // offset 0F0, which is 240, so it runs from 255 - 240 = 0F down to 00.
        for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(255 - i);
        // Turns the expected FF at offset 000 into A5, which shows that the request's payload
        // reached the scale as well.
        payload[0] = request.payload[0];  // echo the first request byte
        return sim::Reply::WithPayload(request, payload);
    });
    r = RunCli(At(sim.Address(), {"raw", "request", "77", "5", "A5"}, sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = Lines(r.out);
    // 256 bytes at 16 to a line.
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0], "000: A5 FE FD FC FB FA F9 F8 F7 F6 F5 F4 F3 F2 F1 F0");
    EXPECT_EQ(lines[15], "0F0: 0F 0E 0D 0C 0B 0A 09 08 07 06 05 04 03 02 01 00");

    sim.scale.faults.refuseAll = true;
    // Here --yes stands before the command, above it came after "raw send"; both places are
    // accepted.
    r = RunCli(At(sim.Address(), {"--retries", "0", "--yes", "raw", "send", "200", "0"}, sim.Port()));
    EXPECT_EQ(r.code, 5);
}

TEST(CliWeight, ReadsOnceOrWatchesACountOfReadingsWithTheirTime) {
    SimScale sim;
    sim.scale.memory.weight.SetWeight(1.25);
    CliRun r = RunCli(At(sim.Address(), {"weight"}, sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "1.250 kg\n");  // as the scale shows it, with the unit

    sim.scale.memory.weight.SetUnstable();
    // An unstable weight is a valid answer, so the exit code is 0, and neither a number nor the
    // asked unit is printed.
    r = RunCli(At(sim.Address(), {"weight", "--unit", "lb"}, sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "unstable\n");  // not 0

    sim.scale.memory.weight.SetWeight(-0.5);
    // Drops the frames of the two runs above, so that the count below is the watch's alone.
    sim.scale.ClearReceived();
    r = RunCli(At(sim.Address(), {"weight", "--watch", "--count", "3", "--interval", "50"}, sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d\d:\d\d:\d\d  -0\.500 kg)"))) << line;
    // The watch logs in once for all its readings; a login per reading would give nine frames.
    EXPECT_EQ(sim.ReceivedCount(), 5u);  // login, three readings, logout

    // The scale does answer here, but with a mark that makes the reading unusable. That is exit
    // code 1, apart from 4 for silence and 5 for a refusal.
    sim.scale.memory.weight.mark = "{xxx";
    r = RunCli(At(sim.Address(), {"weight"}, sim.Port()));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("carries no weight"), std::string::npos) << r.err;
}

// The target comes from one flag or from KALTO_TARGET; --udp takes HOST:PORT as well.
TEST(CliTarget, FlagsAndTheEnvironmentNameTheScale) {
    SimScale sim;
    const std::string hostPort = sim.Address() + ":" + std::to_string(sim.Port());
    std::ostringstream out, err;
    EXPECT_EQ(cli::RunKalto({"--udp", hostPort, "ping"}, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("udp:" + hostPort + ": login acknowledged"), std::string::npos) << out.str();
    // Emptied between runs, or the target printed by the run before would satisfy the next check.
    out.str("");
    // The last argument takes the place of KALTO_TARGET, so the test leaves the environment of its
    // own process alone.
    EXPECT_EQ(cli::RunKalto({"ping"}, out, err, ("udp:" + hostPort).c_str()), 0) << err.str();
    EXPECT_NE(out.str().find("udp:" + hostPort), std::string::npos) << out.str();
    // A flag wins over the environment.
    out.str("");
    // The output names the embedded simulator, which shows that the target in the last argument
    // was not used.
    EXPECT_EQ(cli::RunKalto({"--sim", "ping"}, out, err, "udp:127.0.0.0:9"), 0) << err.str();
    EXPECT_NE(out.str().find("the embedded simulator"), std::string::npos) << out.str();
    // Two ports that disagree, a bad KALTO_TARGET.
    std::ostringstream e1, e2;
    // The port is given once inside HOST:PORT and once as 7, and neither is silently preferred.
    // These two runs get their own error streams so that each check reads one run's message only.
    EXPECT_EQ(cli::RunKalto({"--udp", hostPort, "--port", "7", "ping"}, out, e1), 2);
    EXPECT_NE(e1.str().find("give the port once"), std::string::npos) << e1.str();
    EXPECT_EQ(cli::RunKalto({"ping"}, out, e2, "tcp:1.2.3.4"), 2);
    EXPECT_NE(e2.str().find("KALTO_TARGET=tcp:1.2.3.4"), std::string::npos) << e2.str();
}

TEST(CliTrace, WritesTheTraceFileWhereAsked) {
    SimScale sim;
    const std::string path = testing::TempDir() + "cli_trace_test.log";
    // A trace left by an earlier run would otherwise pass the checks below even if this run wrote
    // nothing.
    std::remove(path.c_str());
    const CliRun r = RunCli(At(sim.Address(), {"--trace-file", path, "ping"}, sim.Port()));
    ASSERT_EQ(r.code, 0) << r.err;
    std::ifstream in(path);
    ASSERT_TRUE(in.good());
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Send data"), std::string::npos);
}

}  // namespace
}  // namespace kalto::test
