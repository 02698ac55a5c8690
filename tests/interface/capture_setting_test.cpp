// [Debug] Capture=PATH: a host's traffic in a pcapng file, each connection a section of it.
#include <gtest/gtest.h>

#include <cstdio>

#include "capture/pcapng_reader.hpp"
#include "capture/wire_records.hpp"
#include "kaltodrv.h"
#include "support/settings_file.hpp"
#include "support/sim_fixture.hpp"

namespace kalto {
namespace {

// Runs two connect and disconnect cycles against one simulated scale with the capture setting
// pointing at the same path, then reads the file back and decodes each packet. The request order
// and the masked bytes are judged from the file alone, so it must hold both connections. A second
// test gives a path that cannot be opened and expects connect and disconnect to succeed all the
// same.
TEST(CaptureSetting, EveryConnectionAddsItsExchangesToTheFile) {
    test::SimScale sim;
    const std::string path = testing::TempDir() + "capture_setting_test.pcapng";
    // The command list below is compared as a whole, so packets left by an earlier run would break
    // it.
    std::remove(path.c_str());
    test::SettingsFile settings("[Debug]\nCapture=" + path + "\n");
    ASSERT_EQ(kaltoConnectEx(0, settings.c_str(), sim.Target().c_str()), 0);
    double weight = 0;
    EXPECT_EQ(kaltoGetPluWeight(&weight), 0);
    EXPECT_EQ(kaltoDisConnectEx(sim.Target().c_str()), 0);
    ASSERT_EQ(kaltoConnectEx(0, settings.c_str(), sim.Target().c_str()), 0);
    EXPECT_EQ(kaltoDisConnectEx(sim.Target().c_str()), 0);

    std::vector<uint8_t> commands;
    int masked = 0;
    for (const CapturedPacket& p : ReadPcapng(path)) {
        const auto r = DecodeCaptured(p, static_cast<uint16_t>(sim.Port()));
        ASSERT_TRUE(r);
        if (r->kind != WireKind::Request) continue;
        commands.push_back(r->frame[1]);  // 14/1 login, 14/3 status or check, 14/2 logout
        if (r->frame[1] <= 2) masked += r->frame[3] == 0xFF && r->frame[6] == 0xFF ? 1 : 0;
    }
    // The weight poll and the disconnect's check both show as 3, hence the pair in the first
    // connection and a single 3 in the second.
    EXPECT_EQ(commands, (std::vector<uint8_t>{1, 3, 3, 2, 1, 3, 2}));
    // Two logins and two logouts, each with 0xFF at bytes 3 and 6.
    EXPECT_EQ(masked, 4);
    EXPECT_EQ(std::remove(path.c_str()), 0);  // the disconnect closed it
}

TEST(CaptureSetting, AFileThatCannotBeWrittenLeavesTheConnectAlone) {
    test::SimScale sim;
    test::SettingsFile settings("[Debug]\nCapture=/nonexistent-folder/x/capture.pcapng\n");
    EXPECT_EQ(kaltoConnectEx(0, settings.c_str(), sim.Target().c_str()), 0);
    EXPECT_EQ(kaltoDisConnectEx(sim.Target().c_str()), 0);
}

}  // namespace
}  // namespace kalto
