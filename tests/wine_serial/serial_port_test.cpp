// The serial channel of the Windows build, run under wine on a COM port of the prefix that leads
// to a native simulator's pseudo-terminal: the Win32 port code against a real line.
#include <gtest/gtest.h>

#include <windows.h>

#include "kaltodrv.h"
#include "support/remote_serial_sim.hpp"

namespace kalto {
namespace {

constexpr const char* NoSettings = "C:\\nonexistent\\kalto.ini";
constexpr int32_t tbr9600 = 0;
constexpr int32_t tbr115200 = 4;

struct WineSerial : testing::Test {
    test::RemoteSerialSim sim;
    void SetUp() override {
        if (!sim.Available()) GTEST_SKIP() << "needs KALTO_SERIAL_PORT and KALTO_SIM_CONTROL (tests/wine_serial/run.sh)";
    }
    void TearDown() override { kaltoDisConnect(0); }
};

TEST_F(WineSerial, SpeedSearchThenExchangesAtTheAskedSpeed) {
    ASSERT_EQ(sim.Command("speed 38400"), "ok");
    ASSERT_EQ(kaltoConnect(0, NoSettings, 0, sim.Port().c_str(), tbr115200), 0);
    EXPECT_EQ(sim.ArrivalSpeeds(), (std::vector<int32_t>{9600, 19200, 38400}));
    EXPECT_EQ(sim.Number("line"), 115200);
    EXPECT_EQ(sim.Number("listen"), 115200);
    sim.Command("clear");
    EXPECT_EQ(kaltoDisConnect(0), 0);
    const auto arrivals = sim.Arrivals();
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_EQ(arrivals[0].argument, 3);
    EXPECT_EQ(arrivals[1].argument, 2);
    EXPECT_EQ(sim.Number("loggedin"), 0);
}

TEST_F(WineSerial, RepliesInChunksAndAWrongSum) {
    ASSERT_EQ(kaltoConnect(0, NoSettings, 0, sim.Port().c_str(), tbr9600), 0);
    struct Case {
        const char* setup;
        std::size_t packets;
    };
    const Case cases[] = {{"chunks 1,100,201", 1}, {"burst 400", 1}, {"wrongsum 1", 2}};
    for (const Case& c : cases) {
        for (const char* reset : {"chunks 0", "burst 0", "wrongsum 0"}) sim.Command(reset);
        ASSERT_EQ(sim.Command(c.setup), "ok");
        sim.Command("clear");
        uint8_t block[256] = {};
        EXPECT_EQ(kaltoUploadData(14, 3, 0, block, sizeof block), 0) << c.setup;
        EXPECT_EQ(sim.Arrivals().size(), c.packets) << c.setup;
    }
}

TEST_F(WineSerial, NoScaleMeansTenLoginsAndThePortLeftAt115200) {
    sim.Command("silent 1");
    EXPECT_EQ(kaltoConnect(0, NoSettings, 0, sim.Port().c_str(), tbr9600), -1);
    EXPECT_EQ(sim.Arrivals().size(), 10u);
    EXPECT_EQ(sim.Number("line"), 115200);
    EXPECT_EQ(kaltoClearPLUData(), -1);
}

TEST_F(WineSerial, PortNameThatDoesNotExistAnswersMinusThree) {
    EXPECT_EQ(kaltoConnect(0, NoSettings, 0, "COM249", tbr9600), -3);
    EXPECT_EQ(kaltoClearPLUData(), -1);
}

TEST_F(WineSerial, A0x02InsideLineNoiseIsNoAcknowledgement) {
    ASSERT_EQ(kaltoConnect(0, NoSettings, 0, sim.Port().c_str(), tbr9600), 0);
    // The line carries 41 42 02 43 every 20 ms; a silent scale acknowledges nothing.
    ASSERT_EQ(sim.Command("noise 65,66,2,67"), "ok");
    ASSERT_EQ(sim.Command("noiseevery 20"), "ok");
    sim.Command("silent 1");
    sim.Command("clear");
    EXPECT_EQ(kaltoClearPLUData(), -1);
    EXPECT_EQ(sim.Arrivals().size(), 7u) << "every attempt made";
    sim.Command("silent 0");
    EXPECT_EQ(kaltoClearPLUData(), 0) << "the scale's own acknowledgement follows a quiet line";
    ASSERT_EQ(sim.Command("noiseevery 0"), "ok");
}

TEST_F(WineSerial, AStrayXoffHoldsTheLineForOneAttemptOnly) {
    ASSERT_EQ(kaltoConnect(0, NoSettings, 0, sim.Port().c_str(), tbr9600), 0);
    // The scale acknowledges the clear, then sends XOFF and never XON.
    ASSERT_EQ(sim.Command("trailer 19"), "ok");
    ASSERT_EQ(kaltoClearPLUData(), 0);
    ASSERT_EQ(sim.Command("trailer 0"), "ok");
    sim.Command("clear");
    EXPECT_EQ(kaltoClearPLUData(), 0) << "the held attempt ends and restarts the output";
    EXPECT_EQ(sim.Arrivals().size(), 1u) << "the held packet was dropped, not sent late";
    // Held again: the disconnect still reaches the scale, and a new connect works.
    ASSERT_EQ(sim.Command("trailer 19"), "ok");
    ASSERT_EQ(kaltoClearPLUData(), 0);
    ASSERT_EQ(sim.Command("trailer 0"), "ok");
    EXPECT_EQ(kaltoDisConnect(0), 0);
    EXPECT_EQ(kaltoConnect(0, NoSettings, 0, sim.Port().c_str(), tbr9600), 0);
    EXPECT_EQ(kaltoClearPLUData(), 0);
}

// A host window whose handler disconnects while the library waits inside a call.
constexpr UINT DisconnectMessage = WM_APP + 7;
int32_t disconnectResult = 99;
int disconnects = 0;

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == DisconnectMessage) {
        ++disconnects;
        disconnectResult = kaltoDisConnect(0);
        return 0;
    }
    return DefWindowProcA(window, message, w, l);
}

TEST_F(WineSerial, DisconnectFromAMessageHandlerEndsTheWaitingCall) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = HostWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KaltoTestHost";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    // The scale answers the login only at 115200: the first attempts wait, and pump.
    sim.Command("speed 115200");
    ASSERT_TRUE(PostMessageA(window, DisconnectMessage, 0, 0));
    EXPECT_EQ(kaltoConnect(0, NoSettings, 0, sim.Port().c_str(), tbr9600), -1) << "the interrupted connect fails";
    EXPECT_EQ(disconnects, 1) << "the message was dispatched inside the wait";
    EXPECT_EQ(disconnectResult, -1) << "the re-entrant disconnect found a scale that does not hear 9600";
    EXPECT_EQ(kaltoClearPLUData(), -1) << "no link afterwards";
    EXPECT_EQ(sim.Arrivals().size(), 8u) << "one login and the disconnect's seven checks; the search went no further";
    // The port was closed and freed: a new connect opens it again.
    EXPECT_EQ(kaltoConnect(0, NoSettings, 0, sim.Port().c_str(), tbr9600), 0);
    DestroyWindow(window);
}

}  // namespace
}  // namespace kalto
