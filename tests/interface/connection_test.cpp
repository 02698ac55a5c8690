// Connect and disconnect through the exported API against the simulated scale.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "kaltodrv.h"
#include "platform/system.hpp"
#include "support/settings_file.hpp"
#include "support/sim_fixture.hpp"

namespace kalto {
namespace {

// Drives connect and disconnect through the C API and judges them by return codes and by the
// frames the simulated scale recorded. The library holds one link for the process, so each test
// starts without one and the fixture drops what is left. Login travels as argument 1, the check as
// 3 and logout as 2, and most assertions read that argument. A result of -3 means the transport
// could not be opened, while -1 means that the scale did not accept or that there is no link. This
// path names no existing file, so those connects run without settings of their own.
constexpr const char* NoSettings = "/nonexistent/kalto.ini";

// TearDown runs before the members are destroyed, so the scale is still there to answer the final
// disconnect.
struct Connection : testing::Test {
    test::SimScale sim;
    void TearDown() override { kaltoDisConnectEx(""); }  // never leave a link to the next test
    bool LinkExists() { return kaltoClearPLUData() != -1 || sim.ReceivedCount() > 0; }
};

TEST_F(Connection, ConnectLogsInAndDisconnectChecksThenLogsOut) {
    ASSERT_EQ(kaltoConnectEx(0, NoSettings, sim.Target().c_str()), 0);
    EXPECT_TRUE(sim.scale.loggedIn);
    EXPECT_EQ(sim.scale.loginSpeedCode, 0);
    EXPECT_EQ(kaltoDisConnectEx(sim.Target().c_str()), 0);
    const auto frames = sim.Received();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].Argument(), 1);
    EXPECT_EQ(frames[1].Command(), 14);
    EXPECT_EQ(frames[1].Argument(), 3);
    // The payload is the 256 bytes after the three header bytes, indexes 3 to 258.
    for (std::size_t i = 3; i < 259; ++i) ASSERT_EQ(frames[1].bytes[i], 0) << "check request payload is clear";
    EXPECT_EQ(frames[2].Argument(), 2);
    EXPECT_FALSE(sim.scale.loggedIn);
    sim.scale.ClearReceived();
    EXPECT_EQ(kaltoTransferPLUCluster(nullptr), -1) << "no link after a disconnect";
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

TEST_F(Connection, LoginCodeComesFromTheSettings) {
    test::SettingsFile settings("[Default]\nLoginCode=0042\n");
    EXPECT_EQ(kaltoConnectEx(0, settings.c_str(), sim.Target().c_str()), -1) << "the scale expects its own code";
    EXPECT_EQ(sim.ReceivedCount(), 1u) << "a refusal ends the login at once";
    sim.scale.loginCode = 42;
    EXPECT_EQ(kaltoConnectEx(0, settings.c_str(), sim.Target().c_str()), 0);
    EXPECT_EQ(sim.Received().back().bytes[3], 0x42);
}

#ifndef _WIN32
TEST_F(Connection, AFifoOrADeviceAsTheSettingsFileReadsAsNoFile) {
    const std::string fifo = testing::TempDir() + "kalto_connect_fifo";
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        // Waiting on a FIFO no one writes, or reading a device without end, would never return.
        EXPECT_EQ(kaltoConnectEx(0, path.c_str(), sim.Target().c_str()), 0) << path;
        EXPECT_EQ(kaltoDisConnectEx(sim.Target().c_str()), 0);
    }
    EXPECT_EQ(std::remove(fifo.c_str()), 0);
}
#endif

TEST_F(Connection, SilentScaleGetsSevenLoginsAboutAnIntervalApartAndNoLink) {
    sim.scale.faults.silent = true;
    const int64_t start = MonotonicMs();
    EXPECT_EQ(kaltoConnectEx(0, NoSettings, sim.Target().c_str()), -1);
    const int64_t took = MonotonicMs() - start;
    const auto frames = sim.Received();
    ASSERT_EQ(frames.size(), 7u);
    // Seven waits of 800 ms make 5600 ms; the bound of 5530 ms leaves 10 ms of timer slack for
    // each.
    EXPECT_GE(took, 7 * 790) << "seven full waits of 800 ms, measured on the link's side";
    // Arrival times carry the simulator's own scheduling; half the interval tells a wait from none.
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_GE(frames[i].atMs - frames[i - 1].atMs, 400);
    // The scale answers again before the next call, so its -1 can only come from the missing link
    // and not from silence.
    sim.scale.faults.silent = false;
    EXPECT_EQ(kaltoClearPLUData(), -1);
}

TEST_F(Connection, DisconnectFromASilentScaleSendsNoLogoutAndDropsTheLink) {
    ASSERT_EQ(kaltoConnectEx(0, NoSettings, sim.Target().c_str()), 0);
    sim.scale.faults.silent = true;
    sim.scale.ClearReceived();
    EXPECT_EQ(kaltoDisConnectEx(sim.Target().c_str()), -1);
    const auto frames = sim.Received();
    // All seven are tries of the check. Logout follows only an answered check, so none appears
    // here, yet the link is dropped.
    EXPECT_EQ(frames.size(), 7u);
    for (const auto& f : frames) EXPECT_EQ(f.Argument(), 3) << "no logout";
    EXPECT_EQ(kaltoDisConnectEx(sim.Target().c_str()), -1) << "no link left";
}

TEST_F(Connection, SecondConnectReusesTheLinkAndAFailedOneDropsIt) {
    ASSERT_EQ(kaltoConnectEx(0, NoSettings, sim.Target().c_str()), 0);
    test::SimScale other;
    ASSERT_EQ(kaltoConnectEx(0, NoSettings, other.Target().c_str()), 0);
    EXPECT_TRUE(other.scale.loggedIn);
    // The link to this scale is up at this point, so the refused login has an existing link to
    // drop.
    other.scale.faults.refuseAll = true;
    EXPECT_EQ(kaltoConnectEx(0, NoSettings, other.Target().c_str()), -1);
    // The refused login was recorded too; clearing it makes the zero below speak for the
    // disconnect alone.
    other.scale.ClearReceived();
    EXPECT_EQ(kaltoDisConnectEx(""), -1);
    EXPECT_EQ(other.ReceivedCount(), 0u);
}

TEST_F(Connection, UnresolvableHostAnswersMinusThreeAndLeavesNoLink) {
    // The top-level name "invalid" is reserved and does not resolve, so the lookup fails on a
    // normal network.
    EXPECT_EQ(kaltoConnectEx(0, NoSettings, "no-such-scale.invalid"), -3);
    EXPECT_EQ(kaltoDisConnectEx(""), -1);
}

TEST_F(Connection, SerialPortThatCannotBeOpenedAnswersMinusThree) {
    EXPECT_EQ(kaltoConnect(0, NoSettings, 0, "/dev/no-such-port", 0), -3);
    EXPECT_EQ(CorvoConnect(0, NoSettings, 0, "/dev/no-such-port", 0), -3);
    EXPECT_EQ(kaltoClearPLUData(), -1);
}

TEST_F(Connection, CorvoNamesBehaveAsTheirCounterparts) {
    ASSERT_EQ(CorvoConnectEx(0, NoSettings, sim.Target().c_str()), 0);
    EXPECT_TRUE(sim.scale.loggedIn);
    EXPECT_EQ(CorvoDisConnectEx(sim.Target().c_str()), 0);
    EXPECT_FALSE(sim.scale.loggedIn);
    // The call above already let the link go, so this one finds none.
    EXPECT_EQ(CorvoDisConnect(0), -1);
}

// Every export that talks to the scale answers -1 without a link, and nothing goes out.
TEST_F(Connection, DataExportsWithoutALinkAnswerMinusOneAndSendNothing) {
    PluRecord plus[4] = {};
    int32_t keys[84] = {};
    uint8_t buffer[300] = {};
    // A value other than zero, so that a failed call that clears its output would be noticed.
    double weight = 7.5;
    NutritionTableCluster table = {};
    PluNutritionCluster nutrition = {};
    // The elements of a braced list are evaluated in order, so the calls run from top to bottom
    // before any result is checked. The index in a failure message counts from 0: #16 is
    // kaltoGetPluWeight.
    const int32_t results[] = {
        kaltoTransferPLUCluster(plus),
        kaltoTransferPLU(buffer, 64),
        kaltoClearPLUData(),
        kaltoTransferPLUByJson("[]"),
        kaltoTransferHotkey(keys, 0),
        kaltoUploadPluData(nullptr),
        kaltoTransferMessage(1, "A", 0),
        kaltoClearMessage(),
        kaltoUploadMessage(nullptr),
        kaltoTransferNutritionTableCluster(&table),
        kaltoTransferNutritionTableClusterByJson("[]"),
        kaltoTransferPluNutritionCluster(&nutrition),
        kaltoTransferPluNutritionClusterByJson("[]"),
        kaltoClearPluNutritionData(),
        kaltoUploadSaleData(1, nullptr),
        kaltoUploadSaleDataEx(1, nullptr),
        kaltoGetPluWeight(&weight),
        kaltoTransfercmddata(11, 0, 0, 0, buffer, 10),
        kaltoUploadData(14, 3, 0, buffer, 10),
        kaltoTransferData(buffer, 2, buffer, 10),
        CorvoTransferPLUCluster(plus),
        CorvoTransferHotkey(keys, 0),
        CorvoTransferMessage(1, "A", 0),
        CorvoClearPLUData(),
    };
    for (std::size_t i = 0; i < std::size(results); ++i) EXPECT_EQ(results[i], -1) << "export #" << i;
    EXPECT_EQ(weight, 7.5) << "weight untouched";
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

}  // namespace
}  // namespace kalto
