// Fault soak of the PLU upload: the scale drops a tenth of the frames at random and answers
// some only after the retry interval has run out. The upload must deliver exactly what it
// delivers from a well-behaved scale (every PLU once, in order, the same JSON text), or fail
// with -1 having delivered a leading part of it.
#include <gtest/gtest.h>

#include "plu_soak.hpp"
#include "support/sim_link.hpp"

namespace kalto::test {
namespace {

constexpr int32_t PluCount = 2000;  // 500 blocks, then the block with the end mark

void FillWithHotkeys(sim::ScaleSim& scale, const Settings& settings) {
    FillPluMemory(scale, settings, PluCount);
    // A few PLUs on hotkeys, so the hotkey pages carry something the texts must show.
    for (std::size_t page = 0; page < 3; ++page) {
        auto& image = scale.memory.plus.HotkeyPage(page);
        image[2] = static_cast<uint8_t>(0x10 * (page + 1) + 1);  // PLU 11, 21, 31 on the first key
    }
}

TEST(PluUploadSoak, DropsAndLateRepliesNeverGiveAWrongOrRepeatedPlu) {
    SimLink s(25);
    const Settings settings;
    {
        auto hold = s.scale().Lock();
        FillWithHotkeys(s.scale(), settings);
    }
    int32_t referenceResult = 0;
    const std::vector<Delivery> reference = UploadPlus(s.link, settings, referenceResult);
    ASSERT_EQ(referenceResult, PluCount);
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(PluCount));
    const std::size_t exchanges = s.sim.ReceivedCount();
    s.sim.scale.ClearReceived();

    // 60 ms is past the 25 ms interval: the link has already retried.
    InjectDropsAndDelays(s.scale(), 8080, 60, 23);
    int32_t result = 0;
    const std::vector<Delivery> got = UploadPlus(s.link, settings, result);
    const DeliveryCheck c = CompareDeliveries(reference, got, result);
    const auto retries = static_cast<long long>(s.sim.ReceivedCount()) - static_cast<long long>(exchanges);
    CheckSoak("PLU upload", result, PluCount, c, s.scale().Injected(), exchanges, retries);
}

}  // namespace
}  // namespace kalto::test
