// Opening and closing handles: the target and option texts, the login and its failures.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "handle_support.hpp"
#include "support/settings_file.hpp"

namespace kalto {
namespace {

using test::LastMessage;
using test::UdpTarget;

TEST(HandleOpen, LogsInAndCloseChecksThenLogsOut) {
    test::SimScale sim;
    KaltoScale* h = nullptr;
    ASSERT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), nullptr, &h), KALTO_OK);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(sim.scale.loggedIn);
    EXPECT_EQ(kaltoScaleClose(h), KALTO_OK);
    const auto frames = sim.Received();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].Argument(), 1) << "login";
    EXPECT_EQ(frames[1].Argument(), 3) << "check";
    EXPECT_EQ(frames[2].Argument(), 2) << "logout";
    EXPECT_FALSE(sim.scale.loggedIn);
    EXPECT_EQ(kaltoScaleClose(nullptr), KALTO_OK);
}

TEST(HandleOpen, BadTargetsAndOptionsAreRefusedBeforeAnythingIsSent) {
    test::SimScale sim;
    const std::string good = UdpTarget(sim);
    const struct {
        std::string target;
        const char* options;
        const char* inMessage;
    } cases[] = {
        {"", "", "udp:HOST"},
        {"tcp:" + sim.Address(), "", "udp:HOST"},
        {"udp:", "", "udp:HOST"},
        {"udp:" + sim.Address() + ":0", "", "port"},
        {"udp:" + sim.Address() + ":70000", "", "port"},
        {"udp:" + sim.Address() + ":12x", "", "port"},
        {"serial:", "", "serial:PORT"},
        {"serial:/dev/ttyS0:4800", "", "speed"},
        {good, "retries=11", "retries"},
        {good, "interval=0", "interval"},
        {good, "login=12345", "login"},
        {good, "login=12a4", "login"},
        {good, "decimal=9", "decimal"},
        {good, "codepage=utf8", "codepage"},
        {good, "colour=red", "unknown option"},
        {good, "retries;login=1234", "key=value"},
        {good, "settings=/nonexistent/kalto.ini", "cannot be read"},
        {good, "/nonexistent/kalto.ini", "cannot be read"},
        {good, "message2=yes", "message2"},
    };
    for (const auto& c : cases) {
        KaltoScale* h = reinterpret_cast<KaltoScale*>(&sim);
        EXPECT_EQ(kaltoScaleOpen(c.target.c_str(), c.options, &h), KALTO_ERR_BAD_ARGUMENT) << c.target << " " << c.options;
        EXPECT_EQ(h, nullptr);
        const std::string message = LastMessage(nullptr);
        EXPECT_NE(message.find(c.inMessage), std::string::npos) << message;
    }
    EXPECT_EQ(kaltoScaleOpen(nullptr, "", nullptr), KALTO_ERR_BAD_ARGUMENT);
    KaltoScale* h = nullptr;
    EXPECT_EQ(kaltoScaleOpen(nullptr, "", &h), KALTO_ERR_BAD_ARGUMENT);
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

// The simulator counts a datagram on its own thread, possibly after the call that sent it has
// returned: wait (boundedly) until it has seen at least count frames.
void WaitUntilReceived(test::SimScale& sim, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sim.ReceivedCount() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The memory-clear requests among the frames the simulator received.
std::size_t ClearRequests(test::SimScale& sim) {
    std::size_t n = 0;
    for (const auto& f : sim.Received())
        if (f.Command() == protocol::CmdMemory && f.Argument() == protocol::ArgMemoryClear) ++n;
    return n;
}

TEST(HandleOpen, OptionsSetLoginRetriesAndIntervalAndOverrideTheSettingsFile) {
    test::SimScale sim;
    sim.scale.loginCode = 4321;
    test::SettingsFile settings("[Default]\nLoginCode=1111\n");
    KaltoScale* h = nullptr;
    // Intervals wide enough for a loaded machine under a sanitizer's slowdown.
    const std::string options = "settings=" + settings.Path() + "; login = 4321 ;retries=1;interval=500";
    ASSERT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), options.c_str(), &h), KALTO_OK) << LastMessage(nullptr);
    sim.scale.faults.silent = true;
    sim.scale.ClearReceived();
    EXPECT_EQ(kaltoScaleItemsClear(h), KALTO_ERR_NO_ANSWER);
    // A copy of the open's login sent again on a slow machine may still arrive after the clear:
    // only the clearing requests count.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ClearRequests(sim) < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ClearRequests(sim), 2u) << "retries=1: two attempts";
    const std::string message = LastMessage(h);
    EXPECT_NE(message.find("no answer from " + UdpTarget(sim) + " after 2 attempts of 500 ms"), std::string::npos) << message;
    sim.scale.faults.silent = false;
    kaltoScaleClose(h);

    // The settings file alone: its login code.
    EXPECT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), settings.c_str(), &h), KALTO_ERR_LOGIN);
    EXPECT_EQ(h, nullptr);
    EXPECT_NE(LastMessage(nullptr).find("login code"), std::string::npos);
}

TEST(HandleOpen, LoginFailuresTellTheirCause) {
    test::SimScale sim;
    KaltoScale* h = nullptr;
    sim.scale.faults.silent = true;
    EXPECT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), "retries=1;interval=200", &h), KALTO_ERR_NO_ANSWER);
    WaitUntilReceived(sim, 2);
    EXPECT_EQ(sim.ReceivedCount(), 2u);
    sim.scale.faults.silent = false;
    sim.scale.faults.dataForAck = true;
    EXPECT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), "retries=0", &h), KALTO_ERR_BAD_REPLY);
    sim.scale.faults.dataForAck = false;
    EXPECT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), "login=0001", &h), KALTO_ERR_LOGIN);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(kaltoScaleOpen("serial:/nonexistent/ttyKALTO", "", &h), KALTO_ERR_CHANNEL);
    EXPECT_NE(LastMessage(nullptr).find("cannot open serial:/nonexistent/ttyKALTO:9600"), std::string::npos)
        << LastMessage(nullptr);
}

TEST(HandleOpen, TraceOptionWritesTheLinkTraceToItsFileWithTheLoginCodeHidden) {
    test::SimScale sim;
    sim.scale.loginCode = 4711;
    const std::string path = testing::TempDir() + "kalto-handle-trace-" + std::to_string(sim.Port()) + ".log";
    std::remove(path.c_str());
    KaltoScale* h = nullptr;
    const std::string options = "login=4711;trace=" + path;
    ASSERT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), options.c_str(), &h), KALTO_OK) << LastMessage(nullptr);
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(">>>>>>Send data<<<<<<<<"), std::string::npos) << text;
    EXPECT_EQ(text.find("11 47"), std::string::npos) << "the login code's packed bytes are hidden";
    kaltoScaleClose(h);
    std::remove(path.c_str());
}

TEST(HandleErrors, EveryCodeHasAFixedText) {
    for (int32_t code = KALTO_ERR_NOT_CLOSED; code <= KALTO_OK; ++code) {
        ASSERT_NE(kaltoErrorText(code), nullptr);
        EXPECT_STRNE(kaltoErrorText(code), "unknown error code") << code;
    }
    EXPECT_STREQ(kaltoErrorText(-99), "unknown error code");
    EXPECT_STREQ(kaltoErrorText(KALTO_ERR_LOGIN), "the scale rejected the login code");
}

}  // namespace
}  // namespace kalto
