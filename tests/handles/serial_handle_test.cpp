// A handle on a serial target: the login's speed search, records over the 7-bit packets, and
// the serial channel's codes.
#include <chrono>
#include <system_error>
#include <thread>

#include "handle_support.hpp"
#include "support/serial_sim.hpp"
#include "support/wait_until.hpp"

namespace kalto {
namespace {

using test::Collected;
using test::LastMessage;

TEST(SerialHandle, OpensAtTheAskedSpeedAndMovesItems) {
    // The scale starts at 38400 while the target asks for 115200, so the login first has to reach
    // it at a speed other than the one wanted.
    test::SerialSimScale sim(38400);
    KaltoScale* h = nullptr;
    const std::string target = "serial:" + sim.Port() + ":115200";
    ASSERT_EQ(kaltoScaleOpen(target.c_str(), "interval=500", &h), KALTO_OK)
        << LastMessage(nullptr);  // room for the due acknowledgement
    EXPECT_EQ(sim.scale.loginSpeedCode, 4) << "the login asked for 115200";
    ASSERT_EQ(kaltoScaleItemsPush(h, R"([{"LFCode":7,"Name":"Brötchen","UnitPrice":0.45}])"), 1) << LastMessage(h);
    Collected pulled;
    ASSERT_EQ(kaltoScaleItemsPull(h, &Collected::Take, &pulled), 1) << LastMessage(h);
    EXPECT_NE(pulled.json[0].find(R"("Name":"Brötchen","Code":"","UnitPrice":0.45)"), std::string::npos) << pulled.json[0];
    {
        auto lock = sim.scale.Lock();
        sim.scale.faults.silent = true;
    }
    EXPECT_EQ(kaltoScaleItemsClear(h), KALTO_ERR_NO_ANSWER);
    // The message must name the target just as the host wrote it, speed included.
    EXPECT_NE(LastMessage(h).find("no answer from " + target), std::string::npos) << LastMessage(h);
    {
        auto lock = sim.scale.Lock();
        // The scale has to answer again before the close; otherwise the logout would get no reply
        // and the last check could not hold.
        sim.scale.faults.silent = false;
    }
    EXPECT_EQ(kaltoScaleClose(h), KALTO_OK);
    EXPECT_FALSE(sim.scale.loggedIn);
}

TEST(SerialHandle, ASilentSerialScaleFailsTheOpenAsNoAnswer) {
    test::SerialSimScale sim;
    sim.scale.faults.silent = true;
    KaltoScale* h = nullptr;
    const std::string target = "serial:" + sim.Port();
    EXPECT_EQ(kaltoScaleOpen(target.c_str(), "interval=30", &h), KALTO_ERR_NO_ANSWER);
    // A failed open leaves the handle null, so there is nothing to close.
    EXPECT_EQ(h, nullptr);
}

TEST(SerialHandle, AnAbortEndsTheWaitForAReplyAtOnce) {
    test::SerialSimScale sim;
    KaltoScale* h = nullptr;
    const std::string target = "serial:" + sim.Port();
    ASSERT_EQ(kaltoScaleOpen(target.c_str(), "interval=500", &h), KALTO_OK) << LastMessage(nullptr);
    // 600000 ms make each wait ten minutes long, so a call that returns soon can only have been
    // ended by the abort.
    ASSERT_EQ(kaltoScaleSetTimeouts(h, 10, 600000), KALTO_OK);
    {
        auto lock = sim.scale.Lock();
        sim.scale.faults.silent = true;
    }
    // Forgets the frames of the login. Otherwise the aborter would find a received frame at once
    // and might abort before the clear had sent anything.
    sim.scale.ClearReceived();
    const auto start = std::chrono::steady_clock::now();
    // Waits until the scale has received the clear's frame, so the abort meets a call that is
    // already waiting for its reply.
    std::thread aborter([&] {
        test::WaitUntil([&] { return sim.scale.ReceivedCount() >= 1; });
        EXPECT_EQ(kaltoScaleAbort(h), KALTO_OK);
    });
    EXPECT_EQ(kaltoScaleItemsClear(h), KALTO_ERR_ABORTED) << LastMessage(h);
    aborter.join();
    // Sixty seconds leave plenty of room for a slow machine and are still far below the ten
    // minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "a wait of ten minutes, ended";
    {
        auto lock = sim.scale.Lock();
        sim.scale.faults.silent = false;
    }
    // Short waits are set again before closing, so a lost reply to the logout could not hold the
    // test up for ten minutes.
    ASSERT_EQ(kaltoScaleSetTimeouts(h, 2, 500), KALTO_OK);
    EXPECT_EQ(kaltoScaleClose(h), KALTO_OK);
}

TEST(SerialHandle, AfterTheLineHungUpEveryCallAnswersTheChannelFailure) {
    test::SerialSimScale sim;
    KaltoScale* h = nullptr;
    const std::string target = "serial:" + sim.Port();
    ASSERT_EQ(kaltoScaleOpen(target.c_str(), "interval=500;retries=1", &h), KALTO_OK) << LastMessage(nullptr);
    sim::SerialFaults f;
    // The line drops when the next frame arrives, so the handle opens normally and the first clear
    // runs into the failure.
    f.hangUpOnFrame = true;
    sim.server.SetFaults(f);
    EXPECT_EQ(kaltoScaleItemsClear(h), KALTO_ERR_CHANNEL) << LastMessage(h);
    // The second call gets the same code: the failure stays with the handle and does not turn into
    // a mere missing answer.
    EXPECT_EQ(kaltoScaleItemsClear(h), KALTO_ERR_CHANNEL) << LastMessage(h);
    EXPECT_NE(LastMessage(h).find("channel"), std::string::npos) << LastMessage(h);
    // The system's own number for the hung-up line, and its text, for the host's log.
    char text[256] = {};
    const int32_t os = kaltoScaleOsError(h, text, sizeof text);
    EXPECT_NE(os, 0) << LastMessage(h);
    // The text must belong to the returned number, which is why both are compared with what the
    // system itself says.
    EXPECT_EQ(std::string(text), std::system_category().message(os));
    EXPECT_NE(LastMessage(h).find(std::system_category().message(os)), std::string::npos) << LastMessage(h);
    // A call that went through clears it.
    kaltoScaleClose(h);
}

}  // namespace
}  // namespace kalto
