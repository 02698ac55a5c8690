#pragma once
// What every channel must do under the link's attempt loop, one typed suite run against each
// (channel_contract_test.cpp: UDP against the simulated scale on loopback and the in-memory fake;
// serial_contract_test.cpp: the serial line on a pseudo-terminal). A rig gives the suite its
// channel, the clock the loop runs on, the simulated scale behind the channel and where the
// exchanges go; the suite counts what goes out as the channel shows it to the wire observer.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "link/attempt_loop.hpp"
#include "link/channel.hpp"
#include "link_bench.hpp"
#include "sim/scale_sim.hpp"
#include "support/intervals.hpp"

namespace kalto::test {
namespace {

constexpr uint8_t CmdStore = 11;  // a command the scale is taught to acknowledge
constexpr uint8_t CmdRead = 14;   // a block read: the scale's default block comes back
constexpr uint16_t ArgRead = 3;
constexpr uint8_t CmdBlock = 17;  // block 5 is answered with block 6's reply

void TeachScale(sim::ScaleSim& scale) {
    scale.On(CmdStore, sim::AnyArgument,
             [](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> { return sim::Reply::Acknowledge(); });
    scale.On(CmdBlock, 5, [](sim::ScaleSim&, const sim::Request& r) -> std::optional<sim::Reply> {
        sim::Request other = r;
        other.argument = 6;
        const std::array<uint8_t, PayloadSize> payload{0x42};
        return sim::Reply::WithPayload(other, payload);
    });
}

void SetFaults(sim::ScaleSim& scale, void (*fault)(sim::Faults&)) {
    auto hold = scale.Lock();
    scale.faults = sim::Faults{};
    fault(scale.faults);
}

template <class Rig>
class ChannelContract : public testing::Test {
protected:
    Rig rig;
    LinkBench bench;
    AttemptLoop loop{rig.Clock()};

    void SetUp() override {
        rig.Aim(bench);
        bench.policy.retryCount = 0;
        bench.policy.intervalMs = DueReplyIntervalMs;
        TeachScale(rig.Scale());
    }
    Outcome Command() { return bench.Exchange(loop, rig.channel, ExchangeKind::Command, CmdStore, 0); }
    Outcome Request(uint8_t command = CmdRead, uint16_t argument = ArgRead, const ReplyRule& rule = AnyReply()) {
        return bench.Exchange(loop, rig.channel, ExchangeKind::Request, command, argument, &rule);
    }
    static const ReplyRule& AnyReply() {
        static const ReplyRule any;
        return any;
    }
};

TYPED_TEST_SUITE_P(ChannelContract);

TYPED_TEST_P(ChannelContract, EachReplyEndsTheExchangeAsItsKindSays) {
    struct Case {
        const char* name;
        bool request;
        void (*fault)(sim::Faults&);
        Outcome outcome;
    };
    const Case cases[] = {
        {"acknowledged command", false, [](sim::Faults&) {}, Outcome::Acknowledged},
        {"data to a request", true, [](sim::Faults&) {}, Outcome::Data},
        {"refused command", false, [](sim::Faults& f) { f.refuseAll = true; }, Outcome::Refused},
        {"refused request", true, [](sim::Faults& f) { f.refuseAll = true; }, Outcome::Refused},
        {"data to a command", false, [](sim::Faults& f) { f.dataForAck = true; }, Outcome::UnexpectedData},
        {"bare acknowledgement to a request", true, [](sim::Faults& f) { f.ackForData = true; },
         Outcome::UnexpectedAcknowledgement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFaults(this->rig.Scale(), c.fault);
        const int32_t before = this->bench.sent.load();
        EXPECT_EQ(c.request ? this->Request() : this->Command(), c.outcome);
        EXPECT_EQ(this->bench.sent.load() - before, 1) << "no retries: one frame out";
    }
}

TYPED_TEST_P(ChannelContract, ARequestsAnswerIsLeftInTheFrameArea) {
    {
        auto hold = this->rig.Scale().Lock();
        for (std::size_t i = 0; i < PayloadSize; ++i) this->rig.Scale().memory.defaultBlock[i] = static_cast<uint8_t>(i * 3);
    }
    this->bench.core.frame.fill(0xEE);
    ASSERT_EQ(this->Request(), Outcome::Data);
    EXPECT_EQ(this->bench.core.frame[0], CmdRead);
    EXPECT_EQ(this->bench.core.frame[1], ArgRead);
    for (std::size_t i = 0; i < PayloadSize; ++i)
        ASSERT_EQ(this->bench.core.frame[FramePayloadOffset + i], static_cast<uint8_t>(i * 3)) << i;
}

TYPED_TEST_P(ChannelContract, SilenceEndsInNoReplyAfterRetryCountPlusOneSends) {
    SetFaults(this->rig.Scale(), [](sim::Faults& f) { f.silent = true; });
    this->bench.policy.intervalMs = TypeParam::SilentIntervalMs;
    for (const int32_t retries : {0, 2}) {
        for (const bool request : {false, true}) {
            SCOPED_TRACE(std::to_string(retries) + (request ? " retries, a request" : " retries, a command"));
            this->bench.policy.retryCount = retries;
            const int32_t before = this->bench.sent.load();
            EXPECT_EQ(request ? this->Request() : this->Command(), Outcome::NoReply);
            EXPECT_EQ(this->bench.sent.load() - before, retries + 1);
        }
    }
}

TYPED_TEST_P(ChannelContract, AFrameLostOnTheWayIsSentAgainAndItsAnswerTaken) {
    SetFaults(this->rig.Scale(), [](sim::Faults& f) { f.dropFirst = 1; });
    this->bench.policy.retryCount = 1;
    EXPECT_EQ(this->Command(), Outcome::Acknowledged);
    EXPECT_EQ(this->bench.sent.load(), 2);
}

TYPED_TEST_P(ChannelContract, AReplyThatFallsShortOfTheRuleIsPassedOverAndReportedUnexpectedData) {
    // Block 5 is answered with block 6's reply at every attempt: the scale spoke, though not to
    // this request; the next request, for a block the scale does not hold, is refused at once.
    this->bench.policy.retryCount = 1;
    this->bench.policy.intervalMs = TypeParam::SilentIntervalMs;
    const ReplyRule whole = ReplyRule::WholeAnswer();
    EXPECT_EQ(this->Request(CmdBlock, 5, whole), Outcome::UnexpectedData);
    EXPECT_EQ(this->bench.sent.load(), 2) << "both attempts went out, neither answered";
    this->bench.policy.retryCount = 0;
    this->bench.policy.intervalMs = DueReplyIntervalMs;
    EXPECT_EQ(this->Request(CmdBlock, 7, whole), Outcome::Refused);
    EXPECT_EQ(this->Request(CmdBlock, 5), Outcome::Data) << "without the rule any data reply is the answer";
}

TYPED_TEST_P(ChannelContract, AStopEndsTheWaitAtOnceAndHoldsUntilCleared) {
    // The scale takes the frame and, instead of answering, the link is stopped from the scale's
    // side (another thread for the real channels): a wait of a minute must end at once.
    constexpr int32_t LongIntervalMs = 60000;
    LinkBench& bench = this->bench;
    this->rig.Scale().On(CmdStore, 1, [&bench](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> {
        bench.core.RequestStop();
        return sim::Reply{};
    });
    bench.policy.retryCount = 3;
    bench.policy.intervalMs = LongIntervalMs;
    LinkClock& clock = this->rig.Clock();
    const int64_t start = clock.NowMs();
    EXPECT_EQ(bench.Exchange(this->loop, this->rig.channel, ExchangeKind::Command, CmdStore, 1), Outcome::Aborted);
    EXPECT_LT(clock.NowMs() - start, LongIntervalMs / 2) << "the wait ended with the stop, not with its time";
    EXPECT_EQ(bench.sent.load(), 1) << "no attempt after the stop";
    EXPECT_EQ(this->Command(), Outcome::Aborted) << "the stop stands";
    EXPECT_EQ(bench.sent.load(), 1) << "an exchange under a stop sends nothing";
    bench.core.ClearStop();
    bench.policy.intervalMs = DueReplyIntervalMs;
    EXPECT_EQ(this->Command(), Outcome::Acknowledged);
    EXPECT_EQ(bench.sent.load(), 2);
}

REGISTER_TYPED_TEST_SUITE_P(ChannelContract, EachReplyEndsTheExchangeAsItsKindSays, ARequestsAnswerIsLeftInTheFrameArea,
                            SilenceEndsInNoReplyAfterRetryCountPlusOneSends, AFrameLostOnTheWayIsSentAgainAndItsAnswerTaken,
                            AReplyThatFallsShortOfTheRuleIsPassedOverAndReportedUnexpectedData,
                            AStopEndsTheWaitAtOnceAndHoldsUntilCleared);

}  // namespace
}  // namespace kalto::test
