// The trace of UDP exchanges: its lines, the file it writes, and the login code kept out of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "link/corvo_comm.hpp"
#include "support/intervals.hpp"
#include "support/sim_fixture.hpp"

namespace kalto {
namespace {

// Checks what a UDP exchange leaves in the trace, both in memory through TraceLines and in the
// file named with SetTracePath. The fixture sets the path but leaves the trace off, so a test that
// needs it calls SetTrace itself. The file is read in binary mode because its lines end in \r\n
// and are compared byte for byte. Expected dumps are built from the link's own frame area, which
// has to be read before another exchange replaces it.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TracedLink : testing::Test {
    test::SimScale sim;
    TCorvoComm link;
    std::string path = (std::filesystem::temp_directory_path() /
                        ("kalto-trace-" + sim.Address() + "-" + std::to_string(sim.Port()) + ".log"))
                           .string();
    void SetUp() override {
        link.Mode = tmTCPIP;
        link.Host = sim.Address();
        link.Port = sim.Port();
        link.RetryInterval = test::DueReplyIntervalMs;
        link.SetTracePath(path);
    }
    void TearDown() override { std::filesystem::remove(path); }
};

TEST_F(TracedLink, OffRecordsNothingAndWritesNoFile) {
    ASSERT_TRUE(Ok(link.RequestData(14, 3)));
    EXPECT_TRUE(link.TraceLines().empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(TracedLink, SilentScaleWithNoRetriesGivesTheLinesInOrder) {
    sim.scale.faults.silent = true;
    link.SetRetryCount(0);
    link.SetTrace(true);
    link.Payload[0] = 0x0A;
    EXPECT_FALSE(Ok(link.SendCommand(11, 0)));
    std::string expected = "ARetryCnt=0,FRetryCount=0\r\n>>>>>>Send data<<<<<<<< ARetryCnt=0\r\n";
    // 261 bytes: 16 lines of 16 and one of 5.
    const WorkArea& f = link.FrameArea();
    for (std::size_t i = 0; i < FrameSize; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", f[i]);
        expected += hex;
        if ((i + 1) % 16 == 0 || i + 1 == FrameSize) expected += "\r\n";
    }
    expected +=
        "\r\nUdp1.SendBuffer-before ARetryCnt=0\r\nudp1.Binding.Readable=false\r\n"
        "ARetryCnt=1,FRetryCount=0\r\nARetryCnt>FRetryCount\r\n";
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_NE(expected.find("0B 00 00 0A "), std::string::npos) << "0x0A is written as 0A and a space";
}

TEST_F(TracedLink, FileHoldsOnlyTheLastExchange) {
    link.SetTrace(true);
    ASSERT_TRUE(Ok(link.RequestData(14, 3)));
    ASSERT_TRUE(Ok(link.Logout(sim.scale.loginCode)));
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.rfind("ARetryCnt=0,FRetryCount=6\r\n", 0), 0u);
    EXPECT_NE(text.find(">>>>>>Receive data<<<<<<<<\r\n02 \r\n"), std::string::npos);
    EXPECT_EQ(text.find("0E 03 00"), std::string::npos) << "the block read is gone";
}

// The dump of a login or logout frame: its code (bytes 3..6) and its sum (259..260), from which
// the code's digit sum follows, hidden.
std::string MaskedSessionDump(const WorkArea& frame) {
    std::string dump;
    for (std::size_t i = 0; i < FrameSize; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", frame[i]);
        const bool hidden = (i >= 3 && i <= 6) || i >= FrameSumOffset;
        dump += hidden ? "** " : hex;
        if ((i + 1) % 16 == 0 || i + 1 == FrameSize) dump += "\r\n";
    }
    return dump;
}

TEST_F(TracedLink, LoginCodeIsMaskedInLoginAndLogoutDumps) {
    link.SetTrace(true);
    ASSERT_TRUE(Ok(link.Login(sim.scale.loginCode)));
    EXPECT_NE(ReadFile(path).find("0E 01 00 ** ** ** ** "), std::string::npos);
    EXPECT_NE(ReadFile(path).find(MaskedSessionDump(link.FrameArea())), std::string::npos) << "the sum hidden too";
    ASSERT_TRUE(Ok(link.Logout(sim.scale.loginCode)));
    EXPECT_NE(ReadFile(path).find("0E 02 00 ** ** ** ** "), std::string::npos);
    EXPECT_NE(ReadFile(path).find(MaskedSessionDump(link.FrameArea())), std::string::npos) << "the sum hidden too";
    // Any other frame is shown whole, its sum included.
    ASSERT_TRUE(Ok(link.SendCommand(11, 0)));
    EXPECT_EQ(ReadFile(path).find("** "), std::string::npos);
}

// The exception reaches the caller either way; the hook decides only where the notice text goes.
TEST_F(TracedLink, ASocketFailureGoesToTheNoticeHookOrElseToTheTrace) {
    link.Host = "";  // no name to resolve: the socket layer fails at once, without a lookup
    link.SetTrace(true);
    EXPECT_THROW(link.SendCommand(11, 0), SocketError);
    EXPECT_NE(ReadFile(path).find("Notice: Send exception\r\n"), std::string::npos) << "no hook: a trace line";
    std::vector<std::string> notices;
    link.OnNotice = [&](const std::string& text) { notices.push_back(text); };
    EXPECT_THROW(link.SendCommand(11, 0), SocketError);
    EXPECT_EQ(notices, std::vector<std::string>{"Send exception"});
    EXPECT_EQ(ReadFile(path).find("Notice:"), std::string::npos) << "the hook took it";
}

TEST_F(TracedLink, AStopEndsEveryExchangeBeforeItSendsUntilCleared) {
    link.RequestStop();
    EXPECT_FALSE(Ok(link.SendCommand(11, 0)));
    EXPECT_FALSE(Ok(link.RequestData(14, 3)));
    EXPECT_FALSE(Ok(link.Login(1234)));
    EXPECT_EQ(link.LastOutcome(), Outcome::Aborted);
    EXPECT_EQ(sim.ReceivedCount(), 0u);
    link.ClearStop();
    EXPECT_TRUE(Ok(link.Login(1234)));
    EXPECT_EQ(sim.ReceivedCount(), 1u);
}

}  // namespace
}  // namespace kalto
