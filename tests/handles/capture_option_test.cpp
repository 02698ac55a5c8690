// The handle option capture=FILE: every exchange of the handle in a pcapng file; a file that
// cannot be written is refused before anything is sent.
#include <cstdio>

#include "capture/pcapng_reader.hpp"
#include "capture/wire_records.hpp"
#include "handle_support.hpp"

namespace kalto {
namespace {

using test::LastMessage;
using test::UdpTarget;

// Opens handles on a simulated scale with the capture option, then reads the file back with
// ReadPcapng and sorts its packets into requests and replies with DecodeCaptured. The close has to
// come before the reading, so that the logout is in the file too. The refusals are judged by the
// handle pointer staying null, by the text read through LastMessage(nullptr) and, for the bad
// path, by the simulator's frame count.
TEST(HandleCapture, EveryExchangeOfTheHandleIsInTheFile) {
    test::SimScale sim;
    const std::string path = testing::TempDir() + "handle_capture_test.pcapng";
    // An open adds its section to a file that is already there, so leftovers of an earlier run
    // would raise the counts below.
    std::remove(path.c_str());
    const std::string options = "capture=" + path;
    KaltoScale* h = nullptr;
    ASSERT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), options.c_str(), &h), KALTO_OK) << LastMessage(nullptr);
    double weight = -1;
    int32_t stable = 0;
    EXPECT_EQ(kaltoScaleWeight(h, &weight, &stable), KALTO_OK) << LastMessage(h);
    EXPECT_EQ(kaltoScaleClose(h), KALTO_OK);

    std::vector<uint16_t> requests;
    int replies = 0;
    for (const CapturedPacket& p : ReadPcapng(path)) {
        const auto r = DecodeCaptured(p, static_cast<uint16_t>(sim.Port()));
        ASSERT_TRUE(r);
        if (r->kind == WireKind::Request) {
            // The first two bytes make one number, high byte first: 14 and 3 give 14 * 256 + 3 =
            // 3587.
            requests.push_back(static_cast<uint16_t>(r->frame[0] * 256 + r->frame[1]));
        } else {
            ++replies;
        }
    }
    // Login, the status block, the disconnect's check and the logout, each answered.
    EXPECT_EQ(requests, (std::vector<uint16_t>{14 * 256 + 1, 14 * 256 + 3, 14 * 256 + 3, 14 * 256 + 2}));
    EXPECT_EQ(replies, 4);
    EXPECT_EQ(std::remove(path.c_str()), 0);
}

TEST(HandleCapture, AFileThatCannotBeWrittenIsABadArgument) {
    test::SimScale sim;
    KaltoScale* h = nullptr;
    EXPECT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), "capture=/nonexistent-folder/x/c.pcapng", &h), KALTO_ERR_BAD_ARGUMENT);
    EXPECT_EQ(h, nullptr);
    EXPECT_NE(LastMessage(nullptr).find("option capture"), std::string::npos) << LastMessage(nullptr);
    // Not even a login reached the scale, so the path was tried before the first send.
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

TEST(HandleCapture, TwoHandlesNeverWriteOneFileAtOnce) {
    test::SimScale sim;
    const std::string path = testing::TempDir() + "handle_capture_shared.pcapng";
    std::remove(path.c_str());
    const std::string options = "capture=" + path;
    KaltoScale* first = nullptr;
    KaltoScale* second = nullptr;
    ASSERT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), options.c_str(), &first), KALTO_OK) << LastMessage(nullptr);
    EXPECT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), options.c_str(), &second), KALTO_ERR_BAD_ARGUMENT);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(LastMessage(nullptr).find("in use"), std::string::npos) << LastMessage(nullptr);
    // The refused second open must leave the first handle working and its capture going.
    EXPECT_EQ(kaltoScaleItemsClear(first), KALTO_OK) << LastMessage(first);
    EXPECT_EQ(kaltoScaleClose(first), KALTO_OK);
    // Once the first has let go, the next adds its section, and the file reads whole.
    ASSERT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), options.c_str(), &second), KALTO_OK) << LastMessage(nullptr);
    EXPECT_EQ(kaltoScaleClose(second), KALTO_OK);
    std::size_t requests = 0;
    for (const CapturedPacket& p : ReadPcapng(path)) {
        const auto r = DecodeCaptured(p, static_cast<uint16_t>(sim.Port()));
        ASSERT_TRUE(r);
        requests += r->kind == WireKind::Request;
    }
    // Four requests of the first section and three of the second make 7; a second open that
    // overwrote the file would leave 3.
    EXPECT_EQ(requests, 4u + 3u) << "login, clear, check, logout; login, check, logout";
    EXPECT_EQ(std::remove(path.c_str()), 0);
}

}  // namespace
}  // namespace kalto
