// Fault soak of the sales upload: 2000 sales from a scale that drops a tenth of the frames at
// random and answers some only after the retry interval has run out. The upload must deliver
// exactly what it delivers from a well-behaved scale (every sale once, in order, the same JSON
// text), or fail with -1 having delivered a leading part of it and sent no closing command.
#include <gtest/gtest.h>

#include <string>

#include "codec/settings.hpp"
#include "delivery_check.hpp"
#include "records/sale_upload.hpp"
#include "sim/sales_store.hpp"
#include "support/sim_link.hpp"

namespace kalto::test {
namespace {

constexpr int32_t SaleCount = 2000;

void FillSales(sim::SalesStore& sales) {
    for (int32_t i = 0; i < SaleCount; ++i) {
        sim::SimSale sale;
        sale.userId = i % 997;
        sale.pluCode = i + 1;
        sale.unitPriceSteps = 100 + i;
        sale.totalPriceSteps = 300 + 7 * i;
        sale.weightUnit = i % 5;
        sale.weightSteps = (i * 37) % 65536;
        sale.saleTime = {2024, 1 + i % 12, 1 + i % 28, i % 24, i % 60};
        sale.name = "SOAK SALE " + std::to_string(i + 1);
        sales.Add(sale);
    }
}

std::vector<Delivery> Upload(TCorvoComm& link, const Settings& settings, bool closing, int32_t& result) {
    std::vector<Delivery> got;
    result = UploadSaleJson(link, settings, closing, [&](std::string_view json, int32_t number, int32_t) {
        got.push_back(Delivery{number, std::string(json)});
    });
    return got;
}

TEST(SaleUploadSoak, DropsAndLateRepliesNeverGiveAWrongOrRepeatedSale) {
    SimLink s(25);
    const Settings settings;
    {
        auto hold = s.scale().Lock();
        FillSales(s.scale().memory.sales);
    }
    int32_t referenceResult = 0;
    const std::vector<Delivery> reference = Upload(s.link, settings, false, referenceResult);
    ASSERT_EQ(referenceResult, SaleCount);
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(SaleCount));
    const std::size_t exchanges = s.sim.ReceivedCount();
    s.sim.scale.ClearReceived();

    // 60 ms is past the 25 ms interval: the link has already retried.
    InjectDropsAndDelays(s.scale(), 4711, 60, 19);
    int32_t result = 0;
    const std::vector<Delivery> got = Upload(s.link, settings, true, result);
    const DeliveryCheck c = CompareDeliveries(reference, got, result);
    const auto retries = static_cast<long long>(s.sim.ReceivedCount()) - static_cast<long long>(exchanges) -
                         1;  // the closing command
    CheckSoak("sale upload", result, SaleCount, c, s.scale().Injected(), exchanges, retries);
    // The closing command went out once every sale had arrived, and only then.
    auto hold = s.scale().Lock();
    EXPECT_EQ(s.scale().memory.sales.closings, result == SaleCount ? 1 : 0);
}

}  // namespace
}  // namespace kalto::test
