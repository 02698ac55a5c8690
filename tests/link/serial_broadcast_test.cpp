// Broadcast mode on the serial channel, through the C++ API against the simulated scale on a
// pseudo-terminal: one login frame that names the scales of the line and carries no code, and
// every frame after it sent once, counted, with silence taken as success.
#include <gtest/gtest.h>

#include <vector>

#include "link/corvo_comm.hpp"
#include "support/serial_sim.hpp"

namespace kalto {
namespace {

// Logs in and sends commands in broadcast mode while the simulated scale records the frames that
// reach it. The fixture opens the channel without logging in, so each test does its own login
// before sending anything. The checks cover the login frame byte by byte, the count of frames
// sent, and the rule that a frame goes out once whatever the answer. Silence and an
// acknowledgement count as success, a refusal as failure.
constexpr uint32_t Code = sim::ScaleSim::DefaultSimLoginCode;
constexpr uint8_t CmdStore = 11;

struct SerialBroadcast : testing::Test {
    // The scales listen at 38400: a speed search would show as arrivals at 9600 and 19200 first.
    test::SerialSimScale sim{38400};
    TCorvoComm link;
    void SetUp() override {
        link.Mode = tmCOM;
        link.CommName = sim.Port();
        link.RetryInterval = 1000;
        link.BroadCast = true;
        link.BroadCastInterval = 150;
        link.SetBaudRate(tbr38400);
        // A fixed clock makes the login frame's time bytes predictable: each two-digit part
        // becomes one packed-decimal byte, so 2024-12-31 23:59:58 is 24 12 31 23 59 58.
        link.Clock = [] { return LocalDateTime{2024, 12, 31, 23, 59, 58}; };
        link.OpenChannel(1, "", 0);
        // Scales on a broadcast line listen and never answer.
        sim.scale.faults.silent = true;
    }
    std::vector<uint8_t> Commands() {
        std::vector<uint8_t> commands;
        for (const auto& f : sim.scale.Received()) commands.push_back(f.Command());
        return commands;
    }
};

TEST_F(SerialBroadcast, LoginFrameNamesTheScalesAndCarriesNoCode) {
    struct Case {
        TBroadCastScaleType type;
        uint8_t marker;
    };
    for (const Case c : {Case{tbs1024, 0x5A}, Case{tbs5120, 0xA5}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        sim.scale.ClearReceived();
        sim.server.ClearArrivals();
        link.BroadCastScaleType = c.type;
        link.BroadcastScales = {};
        link.BroadcastScales[0] = {12345678, 7};
        link.BroadcastScales[1] = {7, 1};
        link.BroadcastScales[55] = {99999999, 3};
        link.BroadcastCount = 5;
        ASSERT_TRUE(Ok(link.Login(Code))) << "silence is success on a broadcast line";

        EXPECT_EQ(sim.server.ArrivalSpeeds(), std::vector<int32_t>{38400}) << "one transmission, no speed search";
        const auto frames = sim.scale.Received();
        ASSERT_EQ(frames.size(), 1u);
        const auto& f = frames[0].bytes;
        ASSERT_EQ(f.size(), FrameSize);
        std::vector<uint8_t> expected(FrameSize - 2, 0);
        expected[0] = 14;
        expected[1] = 1;  // login; bytes 3 to 6, the code, stay 0
        const uint8_t clock[] = {0x24, 0x12, 0x31, 0x23, 0x59, 0x58};
        std::copy(std::begin(clock), std::end(clock), expected.begin() + 7);
        expected[13] = tbr38400;
        expected[14] = c.marker;
        // Scale numbers from offset 35, four packed-decimal bytes each, low byte first.
        const uint8_t first[] = {0x78, 0x56, 0x34, 0x12};
        std::copy(std::begin(first), std::end(first), expected.begin() + 35);
        expected[39] = 0x07;
        for (std::size_t i = 0; i < 4; ++i) expected[35 + 4 * 55 + i] = 0x99;
        EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + FrameSize - 2), expected);

        EXPECT_EQ(link.BroadcastCount, 0) << "a login starts the count again";
        for (const auto& scale : link.BroadcastScales) EXPECT_EQ(scale.status, 0);
        EXPECT_EQ(link.PortSpeed(), 38400);
    }
}

TEST_F(SerialBroadcast, EveryFrameGoesOutOnceAndIsCounted) {
    ASSERT_TRUE(Ok(link.Login(Code)));
    sim.scale.ClearReceived();
    sim.server.ClearArrivals();
    for (uint16_t i = 0; i < 3; ++i) {
        link.Payload[0] = static_cast<uint8_t>(0x40 + i);
        EXPECT_TRUE(Ok(link.SendCommand(CmdStore, i))) << i;
    }
    WorkArea raw{};
    raw[0] = 12;
    SealFrame(raw);
    EXPECT_TRUE(Ok(link.SendRawFrame(raw, static_cast<int32_t>(FrameSize))));
    EXPECT_EQ(link.BroadcastCount, 4);
    EXPECT_EQ(sim.server.Arrivals().size(), 4u) << "no frame sent twice to a silent line";
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{CmdStore, CmdStore, CmdStore, 12}));
    const auto frames = sim.scale.Received();
    ASSERT_EQ(frames.size(), 4u);
    for (uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i].Argument(), i);
        EXPECT_EQ(frames[i].bytes[3], 0x40 + i);
    }
}

TEST_F(SerialBroadcast, ARefusalFailsTheFrameAndAnAcknowledgementPasses) {
    ASSERT_TRUE(Ok(link.Login(Code)));
    {
        auto hold = sim.scale.Lock();
        sim.scale.faults = sim::Faults{};
        sim.scale.faults.refuseAll = true;
    }
    sim.server.ClearArrivals();
    EXPECT_FALSE(Ok(link.SendCommand(CmdStore, 0)));
    EXPECT_EQ(sim.server.Arrivals().size(), 1u) << "a refused broadcast frame is not sent again";
    {
        auto hold = sim.scale.Lock();
        sim.scale.faults = sim::Faults{};
    }
    sim.scale.On(CmdStore, sim::AnyArgument,
                 [](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> { return sim::Reply::Acknowledge(); });
    EXPECT_TRUE(Ok(link.SendCommand(CmdStore, 1)));
    EXPECT_EQ(sim.server.Arrivals().size(), 2u);
}

}  // namespace
}  // namespace kalto
