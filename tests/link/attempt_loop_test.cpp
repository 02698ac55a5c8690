// The attempt loop's timing on a clock the test drives: the spacing of the attempts, the pause
// before giving up, a late reply taken by the attempt it reaches, and a stop or an abort in the
// middle of a wait, all in the order and at the times the fake clock shows, with no real wait.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fake_channel.hpp"
#include "link_bench.hpp"

namespace kalto::test {
namespace {

constexpr uint8_t CmdStore = 11;
constexpr uint8_t CmdLogin = 14;  // argument 1

struct FakeLoop : testing::Test {
    FakeClock clock;
    FakeChannel channel{clock};
    AttemptLoop loop{clock};
    LinkBench bench;
    void SetUp() override {
        channel.scale.On(CmdStore, sim::AnyArgument, [](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> {
            return sim::Reply::Acknowledge();
        });
    }
    Outcome Command() { return bench.Exchange(loop, channel, ExchangeKind::Command, CmdStore, 0); }
};

TEST_F(FakeLoop, SilenceSpacesTheAttemptsByTheIntervalAndPausesOnceBeforeGivingUp) {
    struct Case {
        int32_t retries;
        int32_t intervalMs;
    };
    channel.scale.faults.silent = true;
    for (const Case c : {Case{3, 150}, Case{0, 800}, Case{10, 1}, Case{2, 0}}) {
        SCOPED_TRACE(std::to_string(c.retries) + " retries of " + std::to_string(c.intervalMs) + " ms");
        channel.sentAt.clear();
        clock.paused = 0;
        bench.policy.retryCount = c.retries;
        bench.policy.intervalMs = c.intervalMs;
        const int64_t start = clock.NowMs();
        EXPECT_EQ(Command(), Outcome::NoReply);
        ASSERT_EQ(channel.sentAt.size(), static_cast<std::size_t>(c.retries + 1));
        for (std::size_t i = 0; i < channel.sentAt.size(); ++i)
            EXPECT_EQ(channel.sentAt[i] - start, static_cast<int64_t>(i) * c.intervalMs) << "attempt " << i;
        EXPECT_GT(clock.paused, 0) << "a pause before the exchange gives up";
        EXPECT_EQ(clock.NowMs() - start, static_cast<int64_t>(c.retries + 1) * c.intervalMs + clock.paused)
            << "every attempt's whole wait, then the pause, and nothing else";
    }
}

TEST_F(FakeLoop, AReplyIsTakenByTheAttemptWhoseWaitItReaches) {
    // The scale answers every frame after 200 ms. With 250 ms attempts the first is answered; with
    // 150 ms the first attempt gives up, the second goes out at 150 and the answer to the first
    // arrives in its wait, at 200 (retries keep the exchange's port, whose answers are all its own).
    struct Case {
        int32_t intervalMs;
        std::size_t sends;
    };
    channel.scale.faults.delayMs = 200;
    bench.policy.retryCount = 3;
    for (const Case c : {Case{250, 1}, Case{150, 2}}) {
        SCOPED_TRACE(c.intervalMs);
        channel.sentAt.clear();
        bench.policy.intervalMs = c.intervalMs;
        const int64_t start = clock.NowMs();
        EXPECT_EQ(Command(), Outcome::Acknowledged);
        EXPECT_EQ(channel.sentAt.size(), c.sends);
        EXPECT_EQ(clock.NowMs() - start, 200) << "the exchange ends when the answer arrives";
    }
}

TEST_F(FakeLoop, AStopOrAnAbortInTheMiddleOfAWaitEndsTheExchangeThere) {
    struct Case {
        const char* name;
        bool abort;  // set the link's abort flag (a message handler), else raise the stop
    };
    channel.scale.faults.silent = true;
    bench.policy.retryCount = 5;
    bench.policy.intervalMs = 1000;
    for (const Case c : {Case{"stop", false}, Case{"abort", true}}) {
        SCOPED_TRACE(c.name);
        bench.core.ClearStop();
        channel.sentAt.clear();
        clock.paused = 0;
        const int64_t start = clock.NowMs();
        LinkBench& b = bench;
        channel.event = FakeChannel::Event{start + 1300, [&b, c] {
                                               if (c.abort) {
                                                   b.core.aborted = true;
                                               } else {
                                                   b.core.RequestStop();
                                               }
                                           }};
        EXPECT_EQ(Command(), Outcome::Aborted);
        EXPECT_EQ(channel.sentAt.size(), 2u) << "the second attempt's wait was cut short; no third";
        EXPECT_EQ(clock.NowMs() - start, 1300) << "the wait ended at once";
        EXPECT_EQ(clock.paused, 0) << "no give-up pause after a stop";
    }
    bench.core.ClearStop();
    channel.scale.faults.silent = false;
    EXPECT_EQ(Command(), Outcome::Acknowledged) << "the next exchange forgets an abort";
}

TEST_F(FakeLoop, TheTraceOfADatagramExchangeNumbersEveryAttemptAndItsWait) {
    // Without the hex dump lines: what the loop says of each attempt, a silent one then an answer.
    channel.scale.faults.dropFirst = 1;
    bench.policy.retryCount = 1;
    bench.policy.intervalMs = 100;
    bench.core.trace.SetOn(true);
    bench.core.trace.SetPath((std::filesystem::temp_directory_path() / "kalto-fake-loop-trace.log").string());
    ASSERT_EQ(Command(), Outcome::Acknowledged);
    std::vector<std::string> said;
    for (const std::string& line : bench.core.trace.Lines())
        if (!line.empty() && line.find("  ") == std::string::npos && line.back() != ' ') said.push_back(line);
    const std::vector<std::string> expected = {
        "ARetryCnt=0,FRetryCount=1",          ">>>>>>Send data<<<<<<<< ARetryCnt=0", "Udp1.SendBuffer-before ARetryCnt=0",
        "udp1.Binding.Readable=false",        "ARetryCnt=1,FRetryCount=1",           ">>>>>>Send data<<<<<<<< ARetryCnt=1",
        "Udp1.SendBuffer-before ARetryCnt=1", "udp1.Binding.Readable=true",          "udp1.Binding.Recv-ok",
        ">>>>>>Receive data<<<<<<<<",
    };
    EXPECT_EQ(said, expected);
    std::filesystem::remove(bench.core.trace.Path());
}

// The same loop over a serial line (the fake carrying 7-bit packets): what the line's plan does
// differently, on the fake clock.
struct FakeSerialLoop : FakeLoop {
    FakeChannel line{clock, WireFormat::SerialPacket};
    void SetUp() override {
        FakeLoop::SetUp();
        // Every command and the login (its frame here carries no code) acknowledged.
        for (const uint8_t command : {CmdStore, CmdLogin})
            line.scale.On(command, sim::AnyArgument, [](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> {
                return sim::Reply::Acknowledge();
            });
        bench.policy.intervalMs = 300;
    }
    Outcome Send(ExchangeKind kind, uint8_t command = CmdStore, uint16_t argument = 0) {
        return bench.Exchange(loop, line, kind, command, argument);
    }
};

TEST_F(FakeSerialLoop, ALoginSearchesTheSpeedsAndEndsAtTheWorkSpeed) {
    struct Case {
        int32_t scaleSpeed;  // 0: no scale answers
        std::vector<int32_t> tried;
        Outcome outcome;
    };
    const std::vector<int32_t> twice = {9600, 19200, 38400, 57600, 115200, 9600, 19200, 38400, 57600, 115200};
    const Case cases[] = {
        {9600, {9600}, Outcome::Acknowledged},
        {38400, {9600, 19200, 38400}, Outcome::Acknowledged},
        {115200, {9600, 19200, 38400, 57600, 115200}, Outcome::Acknowledged},
        {0, twice, Outcome::NoReply},
    };
    bench.policy.workSpeed = 57600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scaleSpeed);
        line.sentAt.clear();
        line.sentAtSpeed.clear();
        line.listenSpeed = c.scaleSpeed;
        line.scale.faults.silent = c.scaleSpeed == 0;
        clock.paused = 0;
        const int64_t start = clock.NowMs();
        EXPECT_EQ(Send(ExchangeKind::Login, CmdLogin, 1), c.outcome);
        EXPECT_EQ(line.sentAtSpeed, c.tried);
        for (std::size_t i = 0; i < line.sentAt.size(); ++i)
            EXPECT_EQ(line.sentAt[i] - start, static_cast<int64_t>(i) * 300);
        if (c.outcome == Outcome::Acknowledged) {
            EXPECT_EQ(loop.FoundSpeed(), c.scaleSpeed);
            EXPECT_EQ(line.Speed(), 57600) << "the link goes on at its work speed";
        } else {
            EXPECT_EQ(line.Speed(), 115200) << "a search that found nothing leaves the last speed";
            EXPECT_EQ(clock.NowMs() - start, 10 * 300) << "ten whole waits; a serial line pauses not before giving up";
        }
        EXPECT_EQ(clock.paused, 0);
    }
}

TEST_F(FakeSerialLoop, ARefusalIsSentAgainOnASerialLineAndEndsADatagramExchange) {
    struct Case {
        const char* name;
        FakeChannel& channel;
        std::size_t sends;
    };
    bench.policy.retryCount = 2;
    channel.scale.faults.refuseAll = true;
    line.scale.faults.refuseAll = true;
    for (const Case& c : {Case{"datagram", channel, 1}, Case{"serial", line, 3}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bench.Exchange(loop, c.channel, ExchangeKind::Command, CmdStore, 0), Outcome::Refused);
        EXPECT_EQ(c.channel.sentAt.size(), c.sends);
    }
}

TEST_F(FakeSerialLoop, ABroadcastGoesOutOnceOnASerialLineAndSilenceIsSuccess) {
    // Scales on a broadcast line listen and never answer. A datagram line has no broadcast of its
    // own: its frames run the usual retries, and silence fails them.
    bench.policy.broadcast = true;
    bench.policy.broadcastIntervalMs = 150;
    bench.policy.retryCount = 2;
    channel.scale.faults.silent = true;
    line.scale.faults.silent = true;
    const int64_t start = clock.NowMs();
    EXPECT_EQ(Send(ExchangeKind::Command), Outcome::Acknowledged);
    EXPECT_EQ(line.sentAt.size(), 1u);
    EXPECT_EQ(clock.NowMs() - start, 150) << "one broadcast interval";
    EXPECT_EQ(bench.Exchange(loop, channel, ExchangeKind::Command, CmdStore, 0), Outcome::NoReply);
    EXPECT_EQ(channel.sentAt.size(), 3u);
}

TEST_F(FakeSerialLoop, DataPassedOverWhileAwaitingAnAcknowledgementEndsAsUnexpectedData) {
    // The scale answers the command with a data packet at every attempt: each attempt waits its
    // whole interval for the acknowledgement that never comes.
    line.scale.faults.dataForAck = true;
    bench.policy.retryCount = 1;
    const int64_t start = clock.NowMs();
    EXPECT_EQ(Send(ExchangeKind::Command), Outcome::UnexpectedData);
    EXPECT_EQ(line.sentAt.size(), 2u);
    EXPECT_EQ(clock.NowMs() - start, 2 * 300);
}

}  // namespace
}  // namespace kalto::test
