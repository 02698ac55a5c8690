// Connect and disconnect over the serial port through the exported API, against the simulated
// scale on a pseudo-terminal.
#include <gtest/gtest.h>

#include "kaltodrv.h"
#include "support/serial_sim.hpp"

namespace kalto {
namespace {

// Connects and disconnects through the exported functions while a simulated scale on a
// pseudo-terminal logs each arriving request with its line speed. The tests check the result codes
// together with that log: which speeds were tried, how many requests went out and on which port.
// After a disconnect or a failed connect, a further command must answer -1, which shows that the
// link was dropped. The settings path names no existing file, and connecting works without one.
constexpr const char* NoSettings = "/nonexistent/kalto.ini";
// The speed codes a host passes to connect.
constexpr int32_t tbr9600 = 0;
constexpr int32_t tbr115200 = 4;

struct SerialConnection : testing::Test {
    void TearDown() override { kaltoDisConnect(0); }  // never leave a link to the next test
};

TEST_F(SerialConnection, SearchFindsTheScaleThenTheLinkRunsAtTheAskedSpeed) {
    test::SerialSimScale sim(38400);
    ASSERT_EQ(kaltoConnect(0, NoSettings, 0, sim.Port().c_str(), tbr115200), 0);
    // The search climbs from 9600 until the scale at 38400 hears it; only then does the line move
    // to the requested 115200.
    EXPECT_EQ(sim.server.ArrivalSpeeds(), (std::vector<int32_t>{9600, 19200, 38400}));
    EXPECT_EQ(sim.server.LineSpeed(), 115200);
    EXPECT_EQ(sim.scale.loginSpeedCode, 4);
    // Drops the login traffic from the log, so that the count below covers the disconnect alone.
    sim.server.ClearArrivals();
    EXPECT_EQ(kaltoDisConnect(0), 0);
    const auto arrivals = sim.server.Arrivals();
    ASSERT_EQ(arrivals.size(), 2u) << "the check request, then the logout";
    EXPECT_EQ(arrivals[0].argument, 3);
    EXPECT_EQ(arrivals[1].argument, 2);
    for (const auto& a : arrivals) EXPECT_TRUE(a.heard && a.lineSpeed == 115200);
    EXPECT_FALSE(sim.scale.loggedIn);
    EXPECT_EQ(kaltoClearPLUData(), -1) << "no link after a disconnect";
}

TEST_F(SerialConnection, CorvoNamesBehaveTheSame) {
    test::SerialSimScale sim(9600);
    ASSERT_EQ(CorvoConnect(0, NoSettings, 0, sim.Port().c_str(), tbr9600), 0);
    // The scale already listens at the first speed tried, so a single login is enough.
    EXPECT_EQ(sim.server.ArrivalSpeeds(), (std::vector<int32_t>{9600}));
    EXPECT_EQ(CorvoDisConnect(0), 0);
    EXPECT_FALSE(sim.scale.loggedIn);
}

TEST_F(SerialConnection, PortThatCannotBeOpenedAnswersMinusThree) {
    EXPECT_EQ(kaltoConnect(0, NoSettings, 0, "/dev/kalto-no-such-port", tbr9600), -3);
    EXPECT_EQ(kaltoClearPLUData(), -1);
    test::SerialSimScale sim;
    ASSERT_EQ(kaltoConnect(0, NoSettings, 0, sim.Port().c_str(), tbr9600), 0);
    EXPECT_EQ(kaltoConnect(0, NoSettings, 0, "/dev/kalto-no-such-port", tbr9600), -3) << "a second connect";
    EXPECT_EQ(kaltoClearPLUData(), -1) << "the failed second connect let the link go";
}

TEST_F(SerialConnection, SecondConnectMovesToTheNewPort) {
    test::SerialSimScale first;
    test::SerialSimScale second;
    ASSERT_EQ(kaltoConnect(0, NoSettings, 0, first.Port().c_str(), tbr9600), 0);
    ASSERT_EQ(kaltoConnect(0, NoSettings, 0, second.Port().c_str(), tbr9600), 0);
    EXPECT_EQ(kaltoDisConnect(0), 0);
    // Moving to another port sends no logout on the old one, so its log stays at the one login.
    EXPECT_EQ(first.server.Arrivals().size(), 1u) << "only the first login went to the first port";
    // These are the login, then the check request and the logout of the disconnect.
    EXPECT_EQ(second.server.Arrivals().size(), 3u);
}

TEST_F(SerialConnection, NoScaleMeansTenLoginsAndNoLink) {
    test::SerialSimScale sim;
    sim.scale.faults.silent = true;
    EXPECT_EQ(kaltoConnect(0, NoSettings, 0, sim.Port().c_str(), tbr9600), -1);
    EXPECT_EQ(sim.server.Arrivals().size(), 10u);
    // The requested speed was 9600, but a failed search does not set the port back to it.
    EXPECT_EQ(sim.server.LineSpeed(), 115200) << "left at the speed of the last attempt";
    EXPECT_EQ(kaltoClearPLUData(), -1);
}

TEST_F(SerialConnection, DisconnectFromASilentScaleSendsNoLogout) {
    test::SerialSimScale sim;
    ASSERT_EQ(kaltoConnect(0, NoSettings, 0, sim.Port().c_str(), tbr9600), 0);
    // The scale falls silent only after the login, so the disconnect starts with a working link.
    // Its check request goes unanswered, it gives up before the logout and answers -1.
    sim.scale.faults.silent = true;
    sim.server.ClearArrivals();
    EXPECT_EQ(kaltoDisConnect(0), -1);
    const auto arrivals = sim.server.Arrivals();
    EXPECT_EQ(arrivals.size(), 7u) << "the check request and its six retries";
    for (const auto& a : arrivals) EXPECT_EQ(a.argument, 3);
    EXPECT_EQ(kaltoClearPLUData(), -1) << "the link is gone all the same";
}

}  // namespace
}  // namespace kalto
