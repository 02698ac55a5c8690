// Fault soak of the message upload: short messages and long ones (continuation frames) from a
// scale that drops a tenth of the frames at random and answers some only after the retry
// interval has run out. The upload must deliver exactly what it delivers from a well-behaved
// scale (every message once, in order, the same text and JSON), or fail with -1 having
// delivered a leading part of it.
#include <gtest/gtest.h>

#include <string>

#include "delivery_check.hpp"
#include "records/message_upload.hpp"
#include "support/sim_link.hpp"

namespace kalto::test {
namespace {

constexpr int32_t MessageCount = 400;
constexpr int32_t LongEvery = 40;  // every 40th message is a long one of several frames

void FillMessages(sim::MessageStore& messages) {
    for (int32_t i = 0; i < MessageCount; ++i) {
        const std::string text = "SOAK MESSAGE " + std::to_string(i + 1);
        if (i % LongEvery == 0) {
            std::string longText;
            while (longText.size() < 1500 + static_cast<std::size_t>(i)) longText += text + " / ";
            ASSERT_TRUE(messages.PutLong(i * 3, longText));
        } else {
            ASSERT_TRUE(messages.PutShort(i * 3, text));  // every third index, so presence matters
        }
    }
}

std::vector<Delivery> Upload(TCorvoComm& link, int32_t& result) {
    std::vector<Delivery> got;
    MessagePresenceTable presence;
    result = UploadMessages(link, presence, [&](const UploadedMessage& m) {
        got.push_back(Delivery{m.number, std::string(m.text) + '\n' + m.json});
    });
    return got;
}

TEST(MessageUploadSoak, DropsAndLateRepliesNeverGiveAWrongOrRepeatedMessage) {
    SimLink s(25);
    {
        auto hold = s.scale().Lock();
        FillMessages(s.scale().memory.messages);
    }
    int32_t referenceResult = 0;
    const std::vector<Delivery> reference = Upload(s.link, referenceResult);
    ASSERT_EQ(referenceResult, MessageCount);
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(MessageCount));
    const std::size_t exchanges = s.sim.ReceivedCount();
    s.sim.scale.ClearReceived();

    // 60 ms is past the 25 ms interval: the link has already retried.
    InjectDropsAndDelays(s.scale(), 1792, 60, 21);
    int32_t result = 0;
    const std::vector<Delivery> got = Upload(s.link, result);
    const DeliveryCheck c = CompareDeliveries(reference, got, result);
    const auto retries = static_cast<long long>(s.sim.ReceivedCount()) - static_cast<long long>(exchanges);
    CheckSoak("message upload", result, MessageCount, c, s.scale().Injected(), exchanges, retries);
}

}  // namespace
}  // namespace kalto::test
