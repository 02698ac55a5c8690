// The serial channel of the link against the simulated scale on a real pseudo-terminal: the
// speed search, the retry loops, reply assembly from chunks, and the trace of packets.
#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <vector>

#include "link/corvo_comm.hpp"
#include "link/packet.hpp"
#include "support/intervals.hpp"
#include "support/serial_sim.hpp"

namespace kalto {
namespace {

// Drives the serial side of TCorvoComm against a simulated scale and checks both ends: what the
// link returns, and which packets and line speeds the simulator saw. The fixture opens the port
// before each test, so a test only sets faults, retry count and interval before it calls Login,
// SendCommand or RequestData. Faults of the scale itself are set in sim.scale.faults, those of the
// byte stream through sim.server.SetFaults. Many tests compare the number of packets exactly, so
// an unexpected retry fails them even when the exchange succeeds.
constexpr uint32_t Code = sim::ScaleSim::DefaultSimLoginCode;
constexpr uint8_t CmdStore = 11;  // any command that the scale acknowledges

// Each simulated scale has its own handlers, so a test that makes a fresh one must call this again
// before SendCommand can get its acknowledgement.
void TeachStore(sim::ScaleSim& scale) {
    scale.On(CmdStore, sim::AnyArgument,
             [](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> { return sim::Reply::Acknowledge(); });
}

struct SerialLink : testing::Test {
    test::SerialSimScale sim;
    TCorvoComm link;
    void SetUp() override {
        link.Mode = tmCOM;
        link.CommName = sim.Port();
        // Generous: a reply that is due must never miss its attempt on a loaded machine. Tests
        // of silence set a short one.
        link.RetryInterval = 1000;
        // A first argument of 1 opens the port and 0 closes it. Mode and CommName are set before,
        // because the open acts on them.
        link.OpenChannel(1, "", 0);
        TeachStore(sim.scale);
    }
    std::size_t Heard() {
        std::size_t n = 0;
        for (const auto& a : sim.server.Arrivals()) n += a.heard ? 1 : 0;
        return n;
    }
};

TEST_F(SerialLink, LoginSearchesTheSpeedsAndEndsAtTheAskedOne) {
    struct Case {
        TBaudRate asked;
        int32_t scaleSpeed;
        std::vector<int32_t> tried;
        int32_t portAfter;
    };
    const Case cases[] = {
        {tbr115200, 38400, {9600, 19200, 38400}, 115200},
        {tbr9600, 9600, {9600}, 9600},
        {tbr19200, 115200, {9600, 19200, 38400, 57600, 115200}, 19200},
    };
    for (const Case& c : cases) {
        sim.server.SetListenSpeed(c.scaleSpeed);
        sim.server.ClearArrivals();
        link.SetBaudRate(c.asked);
        EXPECT_TRUE(Ok(link.Login(Code))) << c.scaleSpeed;
        EXPECT_EQ(sim.server.ArrivalSpeeds(), c.tried) << c.scaleSpeed;
        EXPECT_EQ(link.PortSpeed(), c.portAfter);
        EXPECT_EQ(sim.server.LineSpeed(), c.portAfter) << "the line itself runs at the asked speed";
        EXPECT_EQ(sim.server.ListenSpeed(), c.portAfter) << "the scale moved with it";
        EXPECT_EQ(sim.scale.loginSpeedCode, static_cast<int32_t>(c.asked));
    }
}

TEST_F(SerialLink, LoginWithoutScaleGoesOutTenTimesAndLeavesTheLastSpeed) {
    sim.scale.faults.silent = true;
    // The simulator notes the line's speed when it reads a packet: each attempt leaves it the
    // time of a due reply to do so before the next speed is set.
    link.RetryInterval = test::DueReplyIntervalMs;
    link.SetBaudRate(tbr38400);
    EXPECT_FALSE(Ok(link.Login(Code)));
    const std::vector<int32_t> twice = {9600, 19200, 38400, 57600, 115200, 9600, 19200, 38400, 57600, 115200};
    EXPECT_EQ(sim.server.ArrivalSpeeds(), twice);
    EXPECT_EQ(link.PortSpeed(), 115200);
}

TEST_F(SerialLink, RefusedLoginMovesOnToTheNextSpeed) {
    int refusals = 1;
    sim.scale.On(14, 1, [&](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> {
        if (refusals-- > 0) return sim::Reply::Refusal();
        return std::nullopt;
    });
    link.RetryInterval = test::DueReplyIntervalMs;
    EXPECT_TRUE(Ok(link.Login(Code)));
    // Refused at 9600; unheard at the other four; accepted at 9600 the second time round.
    EXPECT_EQ(sim.server.ArrivalSpeeds(), (std::vector<int32_t>{9600, 19200, 38400, 57600, 115200, 9600}));
}

TEST_F(SerialLink, AcknowledgementOfTheLastPermittedSendIsTaken) {
    struct Case {
        int32_t retryCount;
        int32_t dropFirst;
        bool ok;
        std::size_t packets;
    };
    const Case cases[] = {{0, 0, true, 1}, {0, 1, false, 1}, {2, 2, true, 3}, {2, 3, false, 3}};
    for (const Case& c : cases) {
        test::SerialSimScale fresh;
        TeachStore(fresh.scale);
        TCorvoComm l;
        l.CommName = fresh.Port();
        l.RetryInterval = test::DueReplyIntervalMs;
        l.OpenChannel(1, "", 0);
        l.SetRetryCount(c.retryCount);
        fresh.scale.faults.dropFirst = c.dropFirst;
        EXPECT_EQ(Ok(l.SendCommand(CmdStore, 0)), c.ok) << c.retryCount << "/" << c.dropFirst;
        EXPECT_EQ(fresh.server.Arrivals().size(), c.packets) << c.retryCount << "/" << c.dropFirst;
    }
}

TEST_F(SerialLink, RequestDataSendsAgainUntilAGoodDataReply) {
    struct Case {
        const char* name;
        sim::SerialFaults faults;
        bool ackForData;
        bool refuse;
        bool ok;
        std::size_t packets;
    };
    sim::SerialFaults oneWrong;
    oneWrong.wrongSumReplies = 1;
    sim::SerialFaults allWrong;
    allWrong.wrongSumReplies = -1;
    sim::SerialFaults shortReply;
    shortReply.packetLength = 300;
    const Case cases[] = {
        {"one wrong bit", oneWrong, false, false, true, 2},
        {"every reply wrong", allWrong, false, false, false, 3},
        {"reply of 300 bytes never completes", shortReply, false, false, false, 3},
        {"a lone acknowledgement", {}, true, false, false, 3},
        {"a refusal", {}, false, true, false, 3},
    };
    link.SetRetryCount(2);
    for (const Case& c : cases) {
        sim.server.SetFaults(c.faults);
        sim.scale.faults.ackForData = c.ackForData;
        sim.scale.faults.refuseAll = c.refuse;
        sim.server.ClearArrivals();
        EXPECT_EQ(Ok(link.RequestData(14, 3)), c.ok) << c.name;
        EXPECT_EQ(sim.server.Arrivals().size(), c.packets) << c.name;
    }
}

TEST_F(SerialLink, RequestDataWithRetryCountZeroTakesAGoodReply) {
    link.SetRetryCount(0);
    sim.scale.memory.defaultBlock[0] = 0x5C;
    ASSERT_TRUE(Ok(link.RequestData(14, 3)));
    EXPECT_EQ(link.Payload[0], 0x5C);
    EXPECT_EQ(sim.server.Arrivals().size(), 1u);
}

TEST_F(SerialLink, FailedRequestLeavesPayloadAsSent) {
    sim.scale.faults.silent = true;
    link.RetryInterval = 200;
    link.SetRetryCount(1);
    for (std::size_t i = 0; i < PayloadSize; ++i) link.Payload[i] = static_cast<uint8_t>(i * 7);
    const WorkArea sent = link.Payload;
    EXPECT_FALSE(Ok(link.RequestData(14, 3)));
    EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + PayloadSize, link.Payload.begin()));
}

TEST_F(SerialLink, RepliesCompleteWhateverTheChunks) {
    struct Case {
        const char* name;
        std::vector<std::size_t> chunks;
        std::size_t burst;
        std::vector<uint8_t> trailer;
    };
    const Case cases[] = {
        {"chunks of 1, 100 and 201", {1, 100, 201}, 0, {}},
        {"byte by byte at the start", {1, 1, 1, 1, 1, 1, 1, 1}, 0, {}},
        {"a 400-byte burst", {}, 400, {}},
    };
    sim.scale.memory.defaultBlock[5] = 0xA7;
    link.SetRetryCount(0);
    link.RetryInterval = 3000;  // room for the gaps between chunks
    for (const Case& c : cases) {
        sim::SerialFaults f;
        f.chunks = c.chunks;
        f.chunkGapMs = 20;
        f.burstLength = c.burst;
        sim.server.SetFaults(f);
        link.Payload.fill(0);
        EXPECT_TRUE(Ok(link.RequestData(14, 3))) << c.name;
        EXPECT_EQ(link.Payload[5], 0xA7) << c.name;
    }
}

TEST_F(SerialLink, AReplyIsFoundBehindTheRestOfAnEarlierOne) {
    // What may still arrive from an earlier reply when the next one comes: its tail byte, a
    // packet cut short, a whole late packet. One attempt only: the reply behind must be taken.
    std::array<uint8_t, FrameSize> otherFrame{};
    otherFrame[0] = 88;  // the answer to another request, with a good sum
    const uint16_t sum = FrameSum(otherFrame);
    otherFrame[FrameSumOffset] = static_cast<uint8_t>(sum & 0xFF);
    otherFrame[FrameSumOffset + 1] = static_cast<uint8_t>(sum >> 8);
    std::vector<uint8_t> otherPacket(PacketSize);
    EncodePacket(otherFrame, otherPacket);
    const std::vector<uint8_t> cutPacket(otherPacket.begin(), otherPacket.begin() + 150);
    const std::vector<uint8_t> packetEnd(otherPacket.end() - 3, otherPacket.end());
    struct Case {
        const char* name;
        bool request;  // RequestData, else SendCommand
        std::vector<uint8_t> lead;
    };
    const Case cases[] = {
        {"a packet's tail byte before an acknowledgement", false, {PacketTail}},
        {"a whole late packet before an acknowledgement", false, otherPacket},
        {"a cut packet before an acknowledgement", false, cutPacket},
        {"a packet's last bytes before a data reply", true, packetEnd},
        {"a cut packet before a data reply", true, cutPacket},
        {"noise before a data reply", true, {0x41, 0x80, 0x04}},
    };
    link.SetRetryCount(0);
    sim.scale.memory.defaultBlock[5] = 0xA7;
    for (const Case& c : cases) {
        sim::SerialFaults f;
        f.leadingBytes = c.lead;
        sim.server.SetFaults(f);
        sim.server.ClearArrivals();
        link.Payload.fill(0);
        if (c.request) {
            EXPECT_TRUE(Ok(link.RequestData(14, 3))) << c.name;
            EXPECT_EQ(link.Payload[5], 0xA7) << c.name;
        } else {
            EXPECT_TRUE(Ok(link.SendCommand(CmdStore, 0))) << c.name;
        }
        EXPECT_EQ(sim.server.Arrivals().size(), 1u) << c.name;
    }
}

TEST_F(SerialLink, A0x02InsideLineNoiseIsNoAcknowledgement) {
    // The line carries 41 42 02 43 every 20 ms. A silent scale: every attempt ends without an
    // answer. A scale that acknowledges: its 0x02 follows a quiet line and is taken.
    link.RetryInterval = 300;
    link.SetRetryCount(2);
    sim::SerialFaults f;
    f.noise = {0x41, 0x42, 0x02, 0x43};
    f.noiseEveryMs = 20;
    sim.server.SetFaults(f);
    sim.scale.faults.silent = true;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Ok(link.SendCommand(CmdStore, 0))) << i;
    EXPECT_EQ(sim.server.Arrivals().size(), 9u) << "three attempts each";
    sim.scale.faults.silent = false;
    link.SetRetryCount(6);  // an acknowledgement lost behind a burst is asked for again
    EXPECT_TRUE(Ok(link.SendCommand(CmdStore, 0)));
}

TEST_F(SerialLink, AcknowledgementIsRecognisedByItsFirstByte) {
    sim::SerialFaults f;
    f.controlTrailer = {0x41, 0x42};
    sim.server.SetFaults(f);
    link.SetRetryCount(0);
    EXPECT_TRUE(Ok(link.SendCommand(CmdStore, 0))) << "0x02 0x41 0x42 in one chunk";
    sim.scale.faults.dataForAck = true;
    EXPECT_FALSE(Ok(link.SendCommand(CmdStore, 0))) << "a data reply is no acknowledgement";
}

TEST_F(SerialLink, AStrayXoffHoldsTheLineForOneAttemptOnly) {
    // The scale acknowledges, then sends XOFF and never XON.
    sim::SerialFaults f;
    f.controlTrailer = {0x13};
    sim.server.SetFaults(f);
    link.SetRetryCount(1);
    ASSERT_TRUE(Ok(link.SendCommand(CmdStore, 0)));
    sim.server.SetFaults({});
    EXPECT_TRUE(Ok(link.SendCommand(CmdStore, 0))) << "the held attempt ends and restarts the output";
    EXPECT_EQ(sim.server.Arrivals().size(), 2u) << "the held packet went out once";
    // Held again, then the port closed and opened again (a disconnect and a connect).
    sim.server.SetFaults(f);
    ASSERT_TRUE(Ok(link.SendCommand(CmdStore, 0)));
    sim.server.SetFaults({});
    link.OpenChannel(0, "", 0);
    link.OpenChannel(1, "", 0);
    link.SetRetryCount(0);
    EXPECT_TRUE(Ok(link.SendCommand(CmdStore, 0))) << "opening the port restarts the output";
}

TEST_F(SerialLink, AHungUpLineFailsTheExchangeWithoutSpinning) {
    sim::SerialFaults f;
    f.hangUpOnFrame = true;
    sim.server.SetFaults(f);
    link.RetryInterval = 1500;
    link.SetRetryCount(1);
    const std::clock_t cpuBefore = std::clock();
    EXPECT_FALSE(Ok(link.RequestData(14, 3)));
    const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    // A wait that spun would burn about the whole attempt's 1.5 s of processor time.
    EXPECT_LT(cpuMs, 400.0);
}

TEST_F(SerialLink, TraceKeepsTheLastExchangeOnly) {
    link.SetTrace(true);
    ASSERT_TRUE(Ok(link.SendCommand(CmdStore, 0)));
    const std::size_t one = link.TraceLines().size();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Ok(link.SendCommand(CmdStore, 0)));
    EXPECT_EQ(link.TraceLines().size(), one);
    ASSERT_TRUE(Ok(link.RequestData(14, 3)));
    EXPECT_EQ(link.TraceLines().front(), ">>>>>>Send data<<<<<<<<") << "the request's own lines only";
    EXPECT_EQ(link.TraceLines().size(), 21u + 21u) << "its send and its receive record";
}

TEST_F(SerialLink, SpeedChangeOnAnOpenPortTakesEffectAtOnce) {
    link.SetBaudRate(tbr57600);
    EXPECT_EQ(sim.server.LineSpeed(), 57600);
    link.SetBaudRate(tbr19200);
    EXPECT_EQ(sim.server.LineSpeed(), 19200);
}

// A second open fails until the owner closes. The owner may open again without closing first, so
// its old hold must be released before the new one is taken, or it would lock itself out.
TEST_F(SerialLink, PortIsTakenExclusively) {
    TCorvoComm second;
    second.CommName = sim.Port();
    EXPECT_THROW(second.OpenChannel(1, "", 0), SerialError);
    // Reopening by the owner closes and opens again.
    link.OpenChannel(1, "", 0);
    EXPECT_TRUE(link.isActive());
    link.OpenChannel(0, "", 0);
    EXPECT_FALSE(link.isActive());
    EXPECT_NO_THROW(second.OpenChannel(1, "", 0)) << "free again once closed";
}

TEST_F(SerialLink, MissingPortRaisesSerialError) {
    TCorvoComm other;
    other.CommName = "/dev/kalto-no-such-port";
    EXPECT_THROW(other.OpenChannel(1, "", 0), SerialError);
    EXPECT_FALSE(other.isActive());
}

// Builds the lines expected for one sent packet by encoding the link's frame area as it stands at
// the call, so call it before a later exchange replaces that frame.
std::vector<std::string> SendRecord(const TCorvoComm& link, bool masked) {
    std::array<uint8_t, PacketSize> packet{};
    EncodePacket(link.FrameArea(), packet);
    std::vector<std::string> lines{">>>>>>Send data<<<<<<<<"};
    std::string line;
    for (std::size_t i = 0; i < PacketSize; ++i) {
        // Two digits, a space and the closing zero just fill the four bytes.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", packet[i]);
        // Masked: the code's bytes (4..8) and the sum's (297..299), from which its digit sum follows.
        const bool hidden = (i >= 4 && i <= 8) || (i >= PacketSumOffset && i <= PacketSumOffset + 2);
        line += masked && hidden ? std::string("** ") : std::string(hex);
        if ((i + 1) % 16 == 0 || i + 1 == PacketSize) {
            lines.push_back(line);
            line.clear();
        }
    }
    lines.push_back("");
    return lines;
}

TEST_F(SerialLink, TraceOfASendAnsweredAtTheSecondAttempt) {
    link.SetTrace(true);
    sim.scale.faults.dropFirst = 1;
    link.Payload[0] = 0x0A;
    ASSERT_TRUE(Ok(link.SendCommand(CmdStore, 0)));
    std::vector<std::string> expected = SendRecord(link, false);
    expected.push_back("");
    expected.push_back("Retry:1");
    for (const auto& l : SendRecord(link, false)) expected.push_back(l);
    for (const char* l : {">>>>>>Receive data<<<<<<<<", "02 ", ""}) expected.push_back(l);
    EXPECT_EQ(link.TraceLines(), expected);
    ASSERT_EQ(expected[1].size(), 48u) << "19 lines of the 302-byte packet: 18 of 16 bytes";
    EXPECT_EQ(expected[19].size(), 14u * 3);
}

TEST_F(SerialLink, TraceHidesTheLoginCodeInLoginAndLogoutPackets) {
    link.SetTrace(true);
    ASSERT_TRUE(Ok(link.Login(Code)));
    const std::vector<std::string> loginLines = link.TraceLines();
    ASSERT_GE(loginLines.size(), 2u);
    EXPECT_EQ(loginLines[1].substr(0, 27), "03 8E 81 80 ** ** ** ** ** ");
    EXPECT_EQ(std::vector<std::string>(loginLines.begin(), loginLines.begin() + 21), SendRecord(link, true));
    link.OpenChannel(1, "", 0);
    EXPECT_TRUE(link.TraceLines().empty()) << "opening the port clears the trace";
    ASSERT_TRUE(Ok(link.Logout(Code)));
    EXPECT_EQ(link.TraceLines()[1].substr(0, 27), "03 8E 82 80 ** ** ** ** ** ");
    // A packet of any other command is shown whole.
    link.OpenChannel(1, "", 0);
    ASSERT_TRUE(Ok(link.SendCommand(CmdStore, 0)));
    EXPECT_EQ(std::vector<std::string>(link.TraceLines().begin(), link.TraceLines().begin() + 21), SendRecord(link, false));
}

TEST_F(SerialLink, TraceOffRecordsNothing) {
    sim.scale.faults.dropFirst = 1;
    ASSERT_TRUE(Ok(link.SendCommand(CmdStore, 0)));
    EXPECT_TRUE(link.TraceLines().empty());
}

}  // namespace
}  // namespace kalto
