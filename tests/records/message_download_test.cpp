// Writing messages and clearing the message memory, frame by frame against the simulated scale.
#include <gtest/gtest.h>

#include "codec/message_image.hpp"
#include "records/message_download.hpp"
#include "records/message_sim_link.hpp"
#include "support/fake_channel.hpp"

namespace kalto {
namespace {

using MessageDownload = test::MessageSimLink;

TEST_F(MessageDownload, WriteSendsTheImageUnderTheLowSixteenBitsOfTheNumber) {
    struct Case {
        int32_t number;
        uint16_t argument;
        std::string text;
    };
    // Only the low 16 bits go out: 0x12345 becomes 0x2345, and -65535, which is 0xFFFF0001,
    // becomes 1. The 249 letters are the longest single line that fits, one less than the text
    // refused in the next test.
    const Case cases[] = {
        {1, 1, "A\r\nB"},
        {0x12345, 0x2345, "high bits dropped"},
        {-65535, 1, ""},  // 0xFFFF0001
        {20480, 20480, std::string(249, 'w')},
    };
    for (const Case& c : cases) {
        // Any payload byte that the write fails to set shows up as 0xAA in the comparison with the
        // expected image.
        link.Payload.fill(0xAA);  // whatever an earlier exchange left
        sim.scale.ClearReceived();
        EXPECT_EQ(TransferMessage(link, c.number, c.text), 0) << c.number;
        const auto frames = sim.Received();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].Command(), 98);
        EXPECT_EQ(frames[0].Argument(), c.argument);
        MessageImage expected;
        ASSERT_TRUE(BuildMessageImage(c.text, expected));
        EXPECT_EQ(PayloadOf(frames[0]), std::vector<uint8_t>(expected.begin(), expected.end()));
        // Numbers start at 1 and the scale's indexes at 0, so number 1 is kept at index 0.
        EXPECT_EQ(sim.scale.memory.messages.images.at(c.argument - 1), expected) << "the scale keeps it";
    }
}

TEST_F(MessageDownload, TextThatDoesNotFitIsRefusedAndNothingIsSent) {
    std::string sixteenBreaks;
    // Only 48 characters, far below the length limit, so this text is refused for its sixteen line
    // breaks and the other for its length.
    for (int i = 0; i < 16; ++i) sixteenBreaks += "a\r\n";
    for (const std::string& text : {std::string(250, 'x'), sixteenBreaks}) EXPECT_EQ(TransferMessage(link, 5, text), -1);
    // The text is checked before any exchange, so a refusal costs the scale nothing.
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

TEST_F(MessageDownload, RefusedOrUnansweredWriteFails) {
    test::FakeLine fake(sim.scale);
    fake.Drive(link);
    // The number is not checked on this side: 0 goes out like any other and the failure comes from
    // the scale's refusal.
    EXPECT_EQ(TransferMessage(link, 0, "number 0 is no message"), -1) << "the scale refuses it";
    sim.scale.faults.silent = true;
    EXPECT_EQ(TransferMessage(link, 3, "x"), -1);
}

TEST_F(MessageDownload, ClearSendsItsFiveBytesAndEmptiesTheMemory) {
    // One short and one long message, so that images, long messages and frames all hold something
    // for the clear to remove.
    ASSERT_TRUE(sim.scale.memory.messages.PutShort(0, "short"));
    ASSERT_TRUE(sim.scale.memory.messages.PutLong(1, std::string(600, 'L')));
    link.Payload.fill(0xAA);
    EXPECT_EQ(ClearMessages(link), 0);
    const auto frames = sim.Received();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Command(), 14);
    EXPECT_EQ(frames[0].Argument(), 4);
    // The fifth byte and the rest are zero, although the payload held 0xAA before the call.
    std::vector<uint8_t> expected(PayloadSize, 0);
    expected[0] = 0x30;
    expected[1] = 0x03;
    expected[2] = 0xF4;
    expected[3] = 0x03;
    EXPECT_EQ(PayloadOf(frames[0]), expected);
    EXPECT_TRUE(sim.scale.memory.messages.images.empty());
    EXPECT_TRUE(sim.scale.memory.messages.longMessages.empty());
    EXPECT_TRUE(sim.scale.memory.messages.frames.empty());
}

TEST_F(MessageDownload, ClearWaitsTwiceTheIntervalAndRestoresTheRetrySettings) {
    // Answered: the settings are as before.
    link.RetryInterval = 200;
    EXPECT_EQ(ClearMessages(link), 0);
    EXPECT_EQ(link.RetryInterval, 200);
    // The fixture set two retries, which gives the three attempts counted below.
    EXPECT_EQ(link.RetryCount(), 2);
    // Silent: three attempts, each waiting twice the interval, read on the fake clock.
    test::FakeLine fake(sim.scale);
    fake.Drive(link);
    sim.scale.faults.silent = true;
    sim.scale.ClearReceived();
    const int64_t start = fake.clock.NowMs();
    EXPECT_EQ(ClearMessages(link), -1);
    ASSERT_EQ(sim.Received().size(), 3u);
    EXPECT_EQ(fake.channel.sentAt, (std::vector<int64_t>{start, start + 400, start + 800}))
        << "an attempt waits 400 ms, not 200, between the sends";
    // Three waits of 2 * 200 ms, the last one included, plus whatever the fake clock counted as
    // pauses.
    EXPECT_EQ(fake.clock.NowMs() - start, 3 * 400 + fake.clock.paused);
    // The settings must come back after a failure as well, or each failed clear would double the
    // next exchange's wait.
    EXPECT_EQ(link.RetryInterval, 200);
    EXPECT_EQ(link.RetryCount(), 2);
}

}  // namespace
}  // namespace kalto
