// Every error code of the handle API reached through a misbehaving scale, pulls stopped by their
// callback, a handle closed from its own callback, and an abort from another thread.
#include <atomic>
#include <chrono>
#include <thread>

#include "handle_support.hpp"
#include "support/intervals.hpp"
#include "support/wait_until.hpp"

namespace kalto {
namespace {

using test::Collected;
using test::LastMessage;
using test::OpenScale;

using HandleFaults = OpenScale;

// Makes the simulated scale misbehave through its faults, or ends a call from its own callback or
// from a second thread, and checks the code returned, the message kept and the frames that reached
// the simulator. The faults are changed under the simulator's lock. Where an abort has to meet a
// waiting call, the second thread first waits for a frame count, which shows that the call has
// sent its request. A close inside a callback frees the handle once the pull returns, so those
// tests must not close it again.
constexpr const char* OneItem = R"([{"LFCode":1,"Name":"x"}])";

TEST_F(HandleFaults, EachFaultGivesItsCode) {
    const struct {
        void (*fault)(sim::Faults&);
        int32_t intervalMs;  // a silent scale's count does not depend on it; an answer must make it
        int32_t push;        // an item push
        int32_t pull;        // an item pull
        const char* inMessage;
    } cases[] = {
        {[](sim::Faults& f) { f.silent = true; }, 100, KALTO_ERR_NO_ANSWER, KALTO_ERR_NO_ANSWER, "after 3 attempts of 100 ms"},
        {[](sim::Faults& f) { f.refuseAll = true; }, test::DueReplyIntervalMs, KALTO_ERR_REFUSED, KALTO_ERR_REFUSED,
         "refused by the scale"},
        {[](sim::Faults& f) { f.dataForAck = true; }, test::DueReplyIntervalMs, KALTO_ERR_BAD_REPLY, KALTO_OK,
         "not the answer"},
        {[](sim::Faults& f) { f.ackForData = true; }, test::DueReplyIntervalMs, KALTO_OK, KALTO_ERR_BAD_REPLY,
         "acknowledged instead"},
    };
    for (const auto& c : cases) {
        // 2 retries after the first attempt make the 3 attempts that the silent case's message
        // names.
        ASSERT_EQ(kaltoScaleSetTimeouts(scale, 2, c.intervalMs), KALTO_OK);
        {
            auto lock = sim.scale.Lock();
            // The reset comes first, so that a case runs with its own fault alone and not with
            // that of the case before.
            sim.scale.faults = sim::Faults{};
            c.fault(sim.scale.faults);
        }
        const int32_t push = kaltoScaleItemsPush(scale, OneItem);
        // A push that succeeds returns its item count, here 1, so a result that is not negative is
        // folded to KALTO_OK to compare with the table.
        EXPECT_EQ(push < 0 ? push : KALTO_OK, c.push) << c.inMessage;
        if (push < 0) EXPECT_EQ(kaltoScaleLastError(scale, nullptr, 0), push);
        // Taken before the pull, whose outcome replaces the handle's last error. With dataForAck
        // the push fails and the pull succeeds, so the text would be gone afterwards.
        const std::string pushMessage = LastMessage(scale);
        const int32_t pull = kaltoScaleItemsPull(scale, nullptr, nullptr);
        EXPECT_EQ(pull < 0 ? pull : KALTO_OK, c.pull) << c.inMessage;
        // The push's text counts if the push failed, else the pull's: ackForData lets the push
        // through and shows in the pull.
        const std::string message = push < 0 ? pushMessage : LastMessage(scale);
        EXPECT_NE(message.find(c.inMessage), std::string::npos) << message;
    }
    // This lock ends with the test body, before the close in TearDown needs the scale's answers
    // without a fault.
    auto lock = sim.scale.Lock();
    sim.scale.faults = sim::Faults{};
}

TEST_F(HandleFaults, ASuccessfulCallClearsTheLastError) {
    // The array is whole but has text after it, which fails the push and leaves an error to clear.
    EXPECT_EQ(kaltoScaleItemsPush(scale, "[]x"), KALTO_ERR_BAD_ARGUMENT);
    EXPECT_EQ(kaltoScaleItemsPush(scale, OneItem), 1);
    char text[8] = "junk";
    EXPECT_EQ(kaltoScaleLastError(scale, text, sizeof text), KALTO_OK);
    EXPECT_STREQ(text, "");
}

using HandleStops = OpenScale;

TEST_F(HandleStops, ACallbackThatAnswersNonZeroStopsThePullAndNothingMoreIsSent) {
    std::string items = "[";
    for (int i = 1; i <= 10; ++i)
        items += (i > 1 ? "," : "") + std::string(R"({"LFCode":)") + std::to_string(i) + R"(,"Name":"n"})";
    items += "]";
    ASSERT_EQ(kaltoScaleItemsPush(scale, items.c_str()), 10);
    // Drops the push's frames, so that the count below is the pull's alone.
    sim.scale.ClearReceived();
    Collected pulled;
    pulled.stopAfter = 2;
    // A stop is no error: Take answers 1 at the second of ten records, and the pull returns the 2
    // it delivered.
    EXPECT_EQ(kaltoScaleItemsPull(scale, &Collected::Take, &pulled), 2) << LastMessage(scale);
    EXPECT_EQ(pulled.json.size(), 2u) << "the rest of the block is not delivered";
    EXPECT_EQ(sim.ReceivedCount(), 3u + 1u) << "three hotkey pages and the first block only";
    EXPECT_EQ(kaltoScaleLastError(scale, nullptr, 0), KALTO_OK);
    Collected all;
    EXPECT_EQ(kaltoScaleItemsPull(scale, &Collected::Take, &all), 10) << "the next call runs normally";
}

// Closes the handle in its first callback and returns 0 every time, so that an early end of the
// pull comes from the close and not from the callback's answer. closeResult keeps what the nested
// close returned.
struct CloseFromCallback {
    KaltoScale* scale = nullptr;
    int32_t calls = 0;
    int32_t closeResult = 99;
    static int32_t KALTO_CALL Take(void* user, const char*, int32_t, int32_t) {
        auto* self = static_cast<CloseFromCallback*>(user);
        if (++self->calls == 1) self->closeResult = kaltoScaleClose(self->scale);
        return 0;
    }
};

TEST(HandleClose, ClosingFromACallbackEndsTheCallAbortedAndFreesTheHandleAfterIt) {
    test::SimScale sim;
    KaltoScale* scale = nullptr;
    ASSERT_EQ(kaltoScaleOpen(test::UdpTarget(sim).c_str(), "", &scale), KALTO_OK);
    ASSERT_EQ(kaltoScaleMessagesPush(scale, R"([{"Number":1,"MsgText":"a"},{"Number":2,"MsgText":"b"}])"), 2);
    sim.scale.ClearReceived();
    CloseFromCallback c{scale};
    // The two results differ: the close inside the callback returns KALTO_OK, while the pull
    // around it returns KALTO_ERR_ABORTED. The handle is gone after this line, so no
    // kaltoScaleClose follows.
    EXPECT_EQ(kaltoScaleMessagesPull(scale, &CloseFromCallback::Take, &c), KALTO_ERR_ABORTED);
    EXPECT_EQ(c.calls, 1) << "no record after the close";
    EXPECT_EQ(c.closeResult, KALTO_OK);
    EXPECT_FALSE(sim.scale.loggedIn) << "the close logged out on the way out";
    const auto frames = sim.Received();
    // Guards the index below, since size() - 2 would wrap round with fewer than two frames.
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames.back().Argument(), 2) << "the logout is the last frame";
    EXPECT_EQ(frames[frames.size() - 2].Argument(), 3) << "after the check";
}

// Ends the pull from its first record, by a close or an abort as the flag says. It returns 0, so
// that records still handed over from the block would show as further calls.
struct EndFromCallback {
    KaltoScale* scale = nullptr;
    bool close = false;  // else abort
    int32_t calls = 0;
    static int32_t KALTO_CALL Take(void* user, const char*, int32_t, int32_t) {
        auto* self = static_cast<EndFromCallback*>(user);
        if (++self->calls == 1) self->close ? kaltoScaleClose(self->scale) : kaltoScaleAbort(self->scale);
        return 0;
    }
};

TEST(HandleClose, NoRecordOfTheBlockInHandIsDeliveredAfterACloseOrAnAbortFromTheCallback) {
    for (const bool close : {true, false}) {
        test::SimScale sim;
        KaltoScale* scale = nullptr;
        ASSERT_EQ(kaltoScaleOpen(test::UdpTarget(sim).c_str(), "", &scale), KALTO_OK);
        // Four items: one block of the pull, four records in hand after its first exchange.
        ASSERT_EQ(kaltoScaleItemsPush(scale, R"([{"LFCode":1,"Name":"a"},{"LFCode":2,"Name":"b"},)"
                                             R"({"LFCode":3,"Name":"c"},{"LFCode":4,"Name":"d"}])"),
                  4);
        EndFromCallback c{scale, close};
        EXPECT_EQ(kaltoScaleItemsPull(scale, &EndFromCallback::Take, &c), KALTO_ERR_ABORTED) << close;
        EXPECT_EQ(c.calls, 1) << (close ? "closed" : "aborted") << " in the first record's callback";
        // An abort ends the call but leaves the handle open, so this branch must still close it;
        // in the other round the callback's close has already freed it.
        if (!close) {
            EXPECT_EQ(kaltoScaleItemsClear(scale), KALTO_OK) << "the next call runs";
            kaltoScaleClose(scale);
        }
    }
}

TEST(HandleAbort, AbortFromAnotherThreadEndsAWaitingCallAndTheNextCallRuns) {
    test::SimScale sim;
    KaltoScale* scale = nullptr;
    // 10 retries make 11 attempts of 300 ms, about 3.3 s in all, which leaves the other thread
    // time to step in.
    ASSERT_EQ(kaltoScaleOpen(test::UdpTarget(sim).c_str(), "retries=10;interval=300", &scale), KALTO_OK);
    {
        auto lock = sim.scale.Lock();
        sim.scale.faults.silent = true;
    }
    std::atomic<bool> started{false};
    std::thread aborter([&] {
        // The login's frame is still in the count, so 3 means the login and two attempts of the
        // clear: the call is well inside its retries.
        started = test::WaitUntil([&] { return sim.ReceivedCount() >= 3; });
        kaltoScaleAbort(scale);
    });
    EXPECT_EQ(kaltoScaleItemsClear(scale), KALTO_ERR_ABORTED);
    aborter.join();
    EXPECT_TRUE(started);
    EXPECT_LT(sim.ReceivedCount(), 11u) << "ended before its retries ran out";
    {
        auto lock = sim.scale.Lock();
        sim.scale.faults.silent = false;
    }
    EXPECT_EQ(kaltoScaleItemsClear(scale), KALTO_OK);
    EXPECT_EQ(kaltoScaleAbort(nullptr), KALTO_ERR_BAD_ARGUMENT);
    kaltoScaleClose(scale);
}

TEST(HandleAbort, AbortsRacingWithACloseTouchNothingFreedAndAfterItFindNoHandle) {
    // Run under the address sanitizer this catches an abort that reaches the link or the
    // handle after the close let them go.
    for (int round = 0; round < 20; ++round) {
        test::SimScale sim;
        KaltoScale* scale = nullptr;
        ASSERT_EQ(kaltoScaleOpen(test::UdpTarget(sim).c_str(), "interval=1000;retries=1", &scale), KALTO_OK);
        // closing lets the aborts begin just as the close starts, and closed ends them once it has
        // returned, so the aborts can fall before, during and after the close's work on the
        // handle.
        std::atomic<bool> closing{false};
        std::atomic<bool> closed{false};
        std::thread aborter([&] {
            while (!closing) std::this_thread::yield();
            while (!closed) {
                const int32_t r = kaltoScaleAbort(scale);
                // Either answer is right: KALTO_OK while the handle is still known,
                // KALTO_ERR_BAD_ARGUMENT once the close has taken it away.
                EXPECT_TRUE(r == KALTO_OK || r == KALTO_ERR_BAD_ARGUMENT) << r;
                std::this_thread::yield();
            }
        });
        closing = true;
        const int32_t r = kaltoScaleClose(scale);
        // An abort can land while the close waits for an answer, so the close may itself end
        // aborted; the handle is gone either way.
        EXPECT_TRUE(r == KALTO_OK || r == KALTO_ERR_ABORTED) << r;
        closed = true;
        aborter.join();
        // The old pointer is passed on purpose: these calls must find that it is no handle instead
        // of following it.
        EXPECT_EQ(kaltoScaleAbort(scale), KALTO_ERR_BAD_ARGUMENT) << "a closed handle is no handle";
        EXPECT_EQ(kaltoScaleItemsClear(scale), KALTO_ERR_BAD_ARGUMENT);
        EXPECT_EQ(kaltoScaleLastError(scale, nullptr, 0), KALTO_ERR_BAD_ARGUMENT);
        EXPECT_EQ(kaltoScaleClose(scale), KALTO_ERR_BAD_ARGUMENT);
    }
}

// Waits (boundedly, sleeping) until the simulator has seen count frames.
void UntilReceived(test::SimScale& sim, std::size_t count) {
    // The result is dropped: if this wait runs out, the caller aborts anyway, and the call under
    // test does not sit out its ten minutes.
    test::WaitUntil([&] { return sim.ReceivedCount() >= count; });
}

TEST(HandleAbort, AnAbortEndsAWaitOfTenMinutesAtOnceAndSoDuringAClose) {
    test::SimScale sim;
    KaltoScale* scale = nullptr;
    ASSERT_EQ(kaltoScaleOpen(test::UdpTarget(sim).c_str(), "retries=10;interval=600000", &scale), KALTO_OK);
    {
        auto lock = sim.scale.Lock();
        sim.scale.faults.silent = true;
    }
    // Takes the login out of the count, so that the first frame seen is the clear's.
    sim.scale.ClearReceived();
    const auto start = std::chrono::steady_clock::now();
    std::thread aborter([&] {
        UntilReceived(sim, 1);  // the clear is out: the call waits for its answer
        EXPECT_EQ(kaltoScaleAbort(scale), KALTO_OK);
    });
    EXPECT_EQ(kaltoScaleItemsClear(scale), KALTO_ERR_ABORTED);
    aborter.join();
    EXPECT_EQ(sim.ReceivedCount(), 1u) << "no attempt after the abort";
    // The wait was ten minutes; a wide margin, far below it, whatever the machine's load.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));

    // The close's check waits as long; an abort ends it too, and no logout follows.
    sim.scale.ClearReceived();
    // The fault stays on, so the close's check gets no answer either and blocks until this thread
    // aborts it.
    std::thread closeAborter([&] {
        UntilReceived(sim, 1);
        EXPECT_EQ(kaltoScaleAbort(scale), KALTO_OK);
    });
    EXPECT_EQ(kaltoScaleClose(scale), KALTO_ERR_ABORTED);
    closeAborter.join();
    const auto frames = sim.Received();
    ASSERT_EQ(frames.size(), 1u) << "the check only";
    EXPECT_EQ(frames[0].Argument(), 3);
    // start is not reset, so this limit covers both waits together.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
}

}  // namespace
}  // namespace kalto
