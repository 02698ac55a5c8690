// Fault soak of the PLU upload on the serial line: the scale sends 2 % of its reply packets
// with a bit wrong (at random, seeded) and ignores some requests. The upload must deliver
// exactly what it delivers over a clean line (every PLU once, in order, the same JSON text), or
// fail with -1 having delivered a leading part of it.
#include <gtest/gtest.h>

#include "plu_soak.hpp"
#include "support/serial_sim.hpp"

namespace kalto::test {
namespace {

constexpr int32_t PluCount = 20480;  // a full PLU memory: all 5120 blocks

TEST(SerialPluUploadSoak, CorruptedReplyPacketsNeverGiveAWrongOrRepeatedPlu) {
    SerialSimScale sim;
    TCorvoComm link;
    link.Mode = tmCOM;
    link.CommName = sim.Port();
    link.RetryInterval = 150;
    link.OpenChannel(1, "", 0);
    const Settings settings;
    {
        auto hold = sim.scale.Lock();
        FillPluMemory(sim.scale, settings, PluCount);
    }
    int32_t referenceResult = 0;
    const std::vector<Delivery> reference = UploadPlus(link, settings, referenceResult);
    ASSERT_EQ(referenceResult, PluCount);
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(PluCount));
    const std::size_t exchanges = sim.scale.ReceivedCount();
    sim.scale.ClearReceived();

    sim::SerialFaults faults;
    faults.wrongSumRate = 0.02;
    faults.wrongSumSeed = 302;
    sim.server.SetFaults(faults);
    {
        auto hold = sim.scale.Lock();
        sim.scale.faults.dropRate = 0.005;  // each costs a whole retry interval
        sim.scale.faults.seed = 9600;
    }
    int32_t result = 0;
    const std::vector<Delivery> got = UploadPlus(link, settings, result);
    const DeliveryCheck c = CompareDeliveries(reference, got, result);
    const int32_t corrupted = sim.server.WrongSumRepliesSent();
    const auto injected = sim.scale.Injected();
    const auto retries = static_cast<long long>(sim.scale.ReceivedCount()) - static_cast<long long>(exchanges);
    std::printf(
        "serial PLU upload soak: result %d, %zu records checked of %d, %zu wrong; %d reply packets "
        "corrupted, %d requests dropped, %lld retries\n",
        result, c.checked, PluCount, c.wrong, corrupted, injected.dropped, retries);
    EXPECT_EQ(c.wrong, 0u);
    EXPECT_GT(corrupted, static_cast<int32_t>(exchanges / 200));  // half the rate asked for, at least
    EXPECT_GE(retries, corrupted) << "every corrupted reply costs a retry";
    EXPECT_TRUE(c.complete);
    EXPECT_EQ(result, PluCount);
}

}  // namespace
}  // namespace kalto::test
