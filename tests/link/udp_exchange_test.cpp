// The link over UDP against the simulated scale: frames, attempts, reply classification.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "link/corvo_comm.hpp"
#include "support/intervals.hpp"
#include "support/sim_fixture.hpp"

namespace kalto {
namespace {

// Runs the link in its UDP mode against a simulated scale and checks each exchange from both ends:
// what the call returned and left in the link's buffers, and which datagrams the simulator
// recorded, with their bytes and source ports. A test first scripts the simulator through handlers
// and fault switches, then sets the link's retry count and interval, makes its calls and reads the
// record. SetUp aims the link at the simulator's own address and port, and since every test gets a
// fresh fixture, no fault, handler or setting carries over to the next. Where a reply must be
// ignored, the datagram count shows that the link went on waiting and tried again, while an
// accepted refusal ends the exchange after one datagram.
struct UdpLink : testing::Test {
    test::SimScale sim;
    TCorvoComm link;
    void SetUp() override {
        link.Mode = tmTCPIP;
        link.Host = sim.Address();
        link.Port = sim.Port();
        // Long enough for a reply that is due; tests that measure a wait or need one to run out
        // sooner set their own.
        link.RetryInterval = test::DueReplyIntervalMs;
    }
};

TEST_F(UdpLink, CommandFrameCarriesCommandArgumentPayloadAndSum) {
    // A value that depends on its position shows a payload shifted by even one byte, which a
    // constant fill would hide.
    for (std::size_t i = 0; i < PayloadSize; ++i) link.Payload[i] = static_cast<uint8_t>(i);
    link.Payload[300] = 0xEE;  // beyond the travelling part
    // The empty data reply lets the request succeed; an acknowledgement alone would fail it, and
    // this test is about the frame sent.
    sim.scale.On(14, 0x1234, [](sim::ScaleSim&, const sim::Request& r) { return sim::Reply::WithPayload(r, {}); });
    ASSERT_TRUE(Ok(link.RequestData(14, 0x1234)));
    const auto frames = sim.Received();
    ASSERT_EQ(frames.size(), 1u);
    const auto& f = frames[0].bytes;
    ASSERT_EQ(f.size(), FrameSize);
    EXPECT_EQ(f[0], 14);
    // The argument travels low byte first: 0x1234 goes out as 0x34, then 0x12.
    EXPECT_EQ(f[1], 0x34);
    EXPECT_EQ(f[2], 0x12);
    // The sum covers command, argument and the 256 payload bytes. Here 14 + 0x34 + 0x12 is 84, the
    // payload adds 0 + 1 + ... + 255 = 32640, and the total 32724 is 0x7FD4, so byte 259 is 0xD4
    // and byte 260 is 0x7F. The 0xEE at index 300 must not enter it.
    uint32_t sum = 0;
    for (std::size_t i = 0; i < 259; ++i) {
        if (i >= 3) EXPECT_EQ(f[i], static_cast<uint8_t>(i - 3)) << i;
        sum += f[i];
    }
    EXPECT_EQ(f[259], sum & 0xFF);
    EXPECT_EQ(f[260], (sum >> 8) & 0xFF);
}

TEST_F(UdpLink, RequestDataReplacesPayloadWithReplyPayload) {
    sim.scale.memory.defaultBlock.fill(0x5A);
    // Differs from the scale's 0x5A, so a byte left over from the sent payload would show.
    link.Payload.fill(0x11);
    ASSERT_TRUE(Ok(link.RequestData(14, 3)));
    for (std::size_t i = 0; i < PayloadSize; ++i) ASSERT_EQ(link.Payload[i], 0x5A) << i;
}

// The fault is a plain function pointer, so the lambdas in the table cannot capture anything; each
// one only edits the Faults it is given.
struct OutcomeCase {
    const char* name;
    bool request;  // RequestData, else SendCommand
    void (*fault)(sim::Faults&);
    bool succeeds;
};

TEST_F(UdpLink, EveryReplyEndsTheExchangeAndItsKindDecides) {
    sim.scale.On(11, 0, [](sim::ScaleSim&, const sim::Request&) { return sim::Reply::Acknowledge(); });
    const OutcomeCase cases[] = {
        {"acknowledged command", false, [](sim::Faults&) {}, true},
        {"refusal to command", false, [](sim::Faults& f) { f.refuseAll = true; }, false},
        {"data to command", false, [](sim::Faults& f) { f.dataForAck = true; }, false},
        {"data to request", true, [](sim::Faults&) {}, true},
        {"lone ack to request", true, [](sim::Faults& f) { f.ackForData = true; }, false},
        {"refusal to request", true, [](sim::Faults& f) { f.refuseAll = true; }, false},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim.scale.ClearReceived();
        {
            // The simulator works on a thread of its own, so its faults are changed under its
            // lock. The inner block releases the lock before the exchange starts.
            auto hold = sim.scale.Lock();
            // Starting from clean faults keeps the cases apart: refuseAll from the second case
            // would otherwise still decide the third.
            sim.scale.faults = sim::Faults{};
            c.fault(sim.scale.faults);
        }
        const bool ok = Ok(c.request ? link.RequestData(14, 3) : link.SendCommand(11, 0));
        EXPECT_EQ(ok, c.succeeds);
        EXPECT_EQ(sim.ReceivedCount(), 1u) << "one datagram, no second attempt";
    }
}

TEST_F(UdpLink, SilentScaleGetsRetryCountPlusOneDatagramsEachWithAFullWait) {
    // When each datagram left, on the link's own clock (the simulator's arrival times carry its
    // own scheduling: under a sanitizer's slowdown it may read two datagrams at once).
    struct SendTimes : WireObserver {
        std::vector<int64_t> at;
        void Observe(const WireUnit& unit) override {
            // Only sends are timed; a received unit in the list would break the gaps measured
            // between attempts.
            if (unit.direction == WireDirection::ToScale) at.push_back(MonotonicMs());
        }
        void ExchangeEnded() override {}
    };
    // Shared, because the test still reads the times after handing the observer to the link.
    auto sends = std::make_shared<SendTimes>();
    link.SetWireObserver(sends);
    sim.scale.faults.silent = true;
    link.RetryInterval = 150;
    // The count is of repeats after the first attempt: 3 gives four datagrams and, at 150 ms each,
    // about 600 ms in all.
    link.SetRetryCount(3);
    const int64_t start = MonotonicMs();
    EXPECT_FALSE(Ok(link.SendCommand(11, 0)));
    const int64_t took = MonotonicMs() - start;
    // The simulator counts on its own thread, possibly after the call returned: a bounded wait.
    for (const int64_t until = MonotonicMs() + 10000; sim.ReceivedCount() < 4 && MonotonicMs() < until;) PauseMs(10);
    EXPECT_EQ(sim.ReceivedCount(), 4u);
    ASSERT_EQ(sends->at.size(), 4u);
    for (std::size_t i = 1; i < sends->at.size(); ++i) {
        // The bound is 10 ms under the interval to allow for clock steps. There is no upper bound,
        // so a slow machine cannot fail the test.
        EXPECT_GE(sends->at[i] - sends->at[i - 1], 140) << "each attempt waits its own interval";
    }
    // The gaps between four sends cover three waits only; the whole call's time also proves the
    // wait after the last send.
    EXPECT_GE(took, 4 * 140) << "four full waits, measured on the link's side";
}

TEST_F(UdpLink, RetryCountZeroSendsOneDatagram) {
    sim.scale.faults.silent = true;
    link.SetRetryCount(0);
    EXPECT_FALSE(Ok(link.RequestData(14, 3)));
    EXPECT_EQ(sim.ReceivedCount(), 1u);
}

TEST_F(UdpLink, DroppedDatagramsAreSentAgainUnchanged) {
    // Two lost datagrams need two retries, and the test sets no count, so it rests on the link's
    // default allowing at least that many. The simulator records dropped datagrams too, hence
    // three frames below.
    sim.scale.faults.dropFirst = 2;
    link.Payload[0] = 0x42;
    ASSERT_TRUE(Ok(link.RequestData(14, 3)));
    const auto frames = sim.Received();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].bytes, frames[2].bytes);
}

TEST_F(UdpLink, ShortDataReplyFillsTheStartOfTheReplyFrame) {
    sim.scale.memory.defaultBlock.fill(0x30);
    sim.scale.faults.replyLength = 10;
    ASSERT_TRUE(Ok(link.RequestData(14, 3)));
    EXPECT_EQ(link.PacketArea()[0], 14);
    // Of the 10 bytes, 3 are the header and 7 are payload, so frame bytes 3 to 9 are the same data
    // as Payload 0 to 6.
    for (std::size_t i = 3; i < 10; ++i) EXPECT_EQ(link.FrameArea()[i], 0x30) << i;
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(link.Payload[i], 0x30) << i;
}

TEST_F(UdpLink, OversizeReplyCountsAsNoReply) {
    // Longer than a 261-byte frame. The second datagram shows that the link treats it as silence
    // and retries, not as a refusal that ends the exchange.
    sim.scale.faults.replyLength = 400;
    link.SetRetryCount(1);
    EXPECT_FALSE(Ok(link.RequestData(14, 3)));
    EXPECT_EQ(sim.ReceivedCount(), 2u);
}

TEST_F(UdpLink, ReplyFromAnotherAddressIsDropped) {
    if (test::SimulatorsNeedOwnPorts()) GTEST_SKIP() << "wine sends every loopback reply from 127.0.0.1";
    sim.scale.faults.replyFromAddress = ResolveHost(test::NextLoopbackAddress(), 0);
    link.SetRetryCount(2);
    EXPECT_FALSE(Ok(link.RequestData(14, 3)));
    // Three datagrams mean that all three attempts ran out; a reply taken as an answer of any kind
    // would have stopped at one.
    EXPECT_EQ(sim.ReceivedCount(), 3u);
}

TEST_F(UdpLink, ReplyFromAnotherPortOfTheScalesAddressIsDropped) {
    sim.scale.faults.replyFromElsewhere = true;
    sim.scale.On(11, 0, [](sim::ScaleSim&, const sim::Request&) { return sim::Reply::Acknowledge(); });
    link.SetRetryCount(2);
    EXPECT_FALSE(Ok(link.RequestData(14, 3)));
    EXPECT_EQ(sim.ReceivedCount(), 3u);
    EXPECT_FALSE(Ok(link.SendCommand(11, 0))) << "an acknowledgement from another port is no answer either";
}

TEST_F(UdpLink, LateReplyOfAnEarlierExchangeIsNotTakenForTheNextOne) {
    // The first reply arrives after the attempt gave up; the next request must not take it.
    sim.scale.faults.delayMs = 250;
    sim.scale.faults.delayEvery = 1;
    link.RetryInterval = 150;
    link.SetRetryCount(0);
    sim.scale.On(11, 0, [](sim::ScaleSim&, const sim::Request&) { return sim::Reply::Acknowledge(); });
    EXPECT_FALSE(Ok(link.SendCommand(11, 0)));
    {
        auto hold = sim.scale.Lock();
        sim.scale.faults = sim::Faults{};
        // The second exchange is answered with a refusal so that the two replies give different
        // results: taking the stale acknowledgement would make the call succeed.
        sim.scale.faults.refuseAll = true;
    }
    ASSERT_TRUE(sim.WaitRepliesSent(1)) << "the delayed acknowledgement is now waiting in the socket";
    EXPECT_FALSE(Ok(link.SendCommand(11, 0))) << "the refusal is this exchange's answer";
}

TEST_F(UdpLink, EveryExchangeSendsFromAPortOfItsOwn) {
    // What was sent to an earlier exchange's port (a late copy, a replay) can never reach a
    // later exchange; retries of one exchange keep its port, whose answers are all its own.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(Ok(link.RequestData(14, 3)));
    // dropFirst counts from the simulator's first datagram, not from now: 6 received plus 2 makes
    // 8, so datagrams 7 and 8 are lost and the ninth is answered.
    sim.scale.faults.dropFirst = static_cast<int32_t>(sim.ReceivedCount()) + 2;
    link.SetRetryCount(2);
    link.RetryInterval = 100;
    ASSERT_TRUE(Ok(link.RequestData(14, 3))) << "the third attempt is answered";
    const auto frames = sim.Received();
    ASSERT_EQ(frames.size(), 9u);
    std::vector<uint16_t> ports;
    for (std::size_t i = 0; i < 6; ++i) ports.push_back(frames[i].from.port);
    for (std::size_t i = 0; i < ports.size(); ++i)
        for (std::size_t j = i + 1; j < ports.size(); ++j) EXPECT_NE(ports[i], ports[j]) << i << " and " << j;
    EXPECT_EQ(frames[6].from.port, frames[7].from.port);
    EXPECT_EQ(frames[7].from.port, frames[8].from.port);
    EXPECT_NE(frames[6].from.port, frames[5].from.port);
}

TEST_F(UdpLink, NoPortComesBackWithinTheRecentExchanges) {
    // However the system hands out its ports, none of the last RecentPortCount exchanges'
    // comes back: enough exchanges that the random ports would meet by chance without the rule.
    constexpr std::size_t Window = UdpChannel::RecentPortCount;
    constexpr std::size_t Exchanges = 3 * Window;
    for (std::size_t i = 0; i < Exchanges; ++i) ASSERT_TRUE(Ok(link.RequestData(14, 3))) << i;
    const auto frames = sim.Received();
    // Exactly one frame per exchange lets the index stand for the exchange below; a retry, which
    // keeps its port, would shift the indexes and look like a reused port.
    ASSERT_EQ(frames.size(), Exchanges);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Each port is compared with those of the next Window exchanges, the last one included;
        // beyond that distance a port may come back.
        for (std::size_t j = i + 1; j < std::min(frames.size(), i + Window + 1); ++j) {
            EXPECT_NE(frames[i].from.port, frames[j].from.port) << i << " and " << j;
        }
    }
}

TEST_F(UdpLink, ADuplicatedAcknowledgementIsNoAnswerToTheNextFrame) {
    // The network brings each reply twice, the copy 50 ms late; the scale answers the first
    // frame only. The second frame's wait sees the copy come, but not on its port.
    int32_t frames = 0;
    // The empty Reply means that the scale stays silent. Any argument is matched because the
    // second command uses 1, and both must reach the same counter.
    sim.scale.On(11, sim::AnyArgument, [&frames](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> {
        return ++frames == 1 ? sim::Reply::Acknowledge() : sim::Reply{};
    });
    sim.scale.faults.duplicateAfterMs = 50;
    link.SetRetryCount(0);
    // Much longer than the copy's 50 ms delay, so the copy comes while the second command is still
    // waiting.
    link.RetryInterval = 400;
    EXPECT_TRUE(Ok(link.SendCommand(11, 0)));
    EXPECT_FALSE(Ok(link.SendCommand(11, 1))) << "the copy of the first acknowledgement is not the second's";
    // Shows that the copy was really sent; without it the second command would fail from silence
    // alone and prove nothing.
    EXPECT_EQ(sim.scale.Injected().duplicated, 1);
}

TEST_F(UdpLink, ANewTargetIsTakenAtTheNextExchange) {
    // A numeric address is read once while it stays the target: changing it must still move
    // the next datagram.
    test::SimScale other;
    ASSERT_TRUE(Ok(link.RequestData(14, 3)));
    link.Host = other.Address();
    link.Port = other.Port();
    ASSERT_TRUE(Ok(link.RequestData(14, 3)));
    // Going back to the first target shows that a remembered address is not kept past a change in
    // either direction.
    link.Host = sim.Address();
    link.Port = sim.Port();
    ASSERT_TRUE(Ok(link.RequestData(14, 3)));
    EXPECT_EQ(sim.ReceivedCount(), 2u);
    EXPECT_EQ(other.ReceivedCount(), 1u);
}

TEST_F(UdpLink, UnresolvableHostRaisesSocketErrorOncePerExchange) {
    // The .invalid domain is reserved for names that do not resolve, so the lookup fails whatever
    // network the test runs on.
    link.Host = "no-such-scale.invalid";
    EXPECT_THROW(link.SendCommand(11, 0), SocketError);
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

TEST_F(UdpLink, LoginFrameCarriesPackedClockSpeedAndCode) {
    // The link reads its time through this replaceable function, and a fixed time makes the
    // frame's bytes predictable.
    link.Clock = [] { return LocalDateTime{2024, 12, 31, 23, 59, 58}; };
    link.SetBaudRate(tbr57600);
    ASSERT_TRUE(Ok(link.Login(sim.scale.loginCode)));
    const auto frames = sim.Received();
    ASSERT_EQ(frames.size(), 1u);
    const auto& f = frames[0].bytes;
    // Command 14 with argument 1, then the code with 0x34 ahead of 0x12, then the time in packed
    // decimal, two digits a byte: 2024-12-31 23:59:58 becomes 24 12 31 23 59 58. The 3 after it is
    // the code for tbr57600, which the simulator reads back below.
    const uint8_t expected[] = {14, 1, 0, 0x34, 0x12, 0x00, 0x00, 0x24, 0x12, 0x31, 0x23, 0x59, 0x58, 3, 0};
    for (std::size_t i = 0; i < sizeof expected; ++i) EXPECT_EQ(f[i], expected[i]) << "byte " << i;
    for (std::size_t i = sizeof expected; i < 259; ++i) ASSERT_EQ(f[i], 0) << "byte " << i;
    EXPECT_EQ(sim.scale.loginSpeedCode, 3);
}

TEST_F(UdpLink, LoginWithWrongCodeIsRefusedAtOnce) {
    EXPECT_FALSE(Ok(link.Login(4321)));
    EXPECT_EQ(sim.ReceivedCount(), 1u);
    EXPECT_FALSE(sim.scale.loggedIn);
}

TEST_F(UdpLink, LogoutFrameCarriesOnlyTheCode) {
    ASSERT_TRUE(Ok(link.Logout(sim.scale.loginCode)));
    // A copy of the bytes, so that f does not depend on the list Received returned; at() throws if
    // nothing was sent.
    const auto f = sim.Received().at(0).bytes;
    EXPECT_EQ(f[0], 14);
    EXPECT_EQ(f[1], 2);
    EXPECT_EQ(f[3], 0x34);
    EXPECT_EQ(f[4], 0x12);
    // A login has its time and speed from byte 7 on; a logout must leave that part zero.
    for (std::size_t i = 7; i < 259; ++i) ASSERT_EQ(f[i], 0) << i;
}

TEST_F(UdpLink, OpenChannelInUdpModeStoresAddressWhateverOpenSays) {
    // The result is not looked at: the address must be stored even though the channel does not
    // become active.
    link.OpenChannel(1, "10.1.2.3", 77);
    EXPECT_EQ(link.Host, "10.1.2.3");
    EXPECT_EQ(link.Port, 77);
    EXPECT_FALSE(link.isActive());
}

}  // namespace
}  // namespace kalto
