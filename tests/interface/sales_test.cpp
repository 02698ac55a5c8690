// The sale uploads through the library: host callbacks, the closing slot, the price setting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/sales_store.hpp"
#include "support/connected_sim.hpp"
#include "support/settings_file.hpp"

namespace kalto {
namespace {

struct Seen {
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<std::string> texts;
    std::vector<std::pair<int32_t, int32_t>> numbers;
};
Seen seen;

int32_t KALTO_CALL OnBlock(const void* data, int32_t number, int32_t total) {
    const auto* p = static_cast<const uint8_t*>(data);
    seen.blocks.emplace_back(p, p + 202);
    seen.numbers.emplace_back(number, total);
    return 0;
}

int32_t KALTO_CALL OnJson(const void* data, int32_t number, int32_t total) {
    seen.texts.emplace_back(static_cast<const char*>(data));
    seen.numbers.emplace_back(number, total);
    return 0;
}

struct SalesExports : test::ConnectedSim {
    void SetUp() override {
        seen = Seen{};
        for (int i = 1; i <= 3; ++i) {
            sim::SimSale s;
            s.userId = i;
            s.unitPriceSteps = 1250;
            s.name = "PEAR " + std::to_string(i);
            sim.scale.memory.sales.Add(s);
        }
        Connect();
    }
};

TEST_F(SalesExports, BlocksReachTheHostAs202Bytes) {
    EXPECT_EQ(kaltoUploadSaleData(0x100, OnBlock), 3) << "only the low byte asks for the closing";
    EXPECT_EQ(sim.scale.memory.sales.closings, 0);
    ASSERT_EQ(seen.blocks.size(), 2u);
    EXPECT_EQ(seen.numbers, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {2, 3}}));
    SaleRecord second;
    std::memcpy(&second, seen.blocks[0].data() + 101, sizeof second);
    EXPECT_EQ(+second.UserID, 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(seen.blocks[0].data() + 4), "PEAR 1") << "Name at offset 4";
    EXPECT_DOUBLE_EQ(+second.UnitPrice, 12.5);
    for (std::size_t i = 101; i < 202; ++i) ASSERT_EQ(seen.blocks[1][i], 0) << i;
}

TEST_F(SalesExports, JsonTextsPerRecordThenClosing) {
    EXPECT_EQ(kaltoUploadSaleDataEx(1, OnJson), 3);
    EXPECT_EQ(sim.scale.memory.sales.closings, 1);
    EXPECT_EQ(seen.numbers, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {2, 3}, {3, 3}}));
    ASSERT_EQ(seen.texts.size(), 3u);
    EXPECT_NE(seen.texts[2].find("\r\n \"Name\": \"PEAR 3\",\r\n \"UserID\": 3,"), std::string::npos) << seen.texts[2];
    EXPECT_EQ(kaltoUploadSaleDataEx(1, nullptr), 0) << "the closing emptied the scale";
}

TEST_F(SalesExports, PricePositionComesFromTheSettings) {
    test::SettingsFile settings("[Decimal]\nPosition=0\n");
    Connect(settings.c_str());
    EXPECT_EQ(kaltoUploadSaleDataEx(0, OnJson), 3);
    EXPECT_NE(seen.texts[0].find("\"UnitPrice\": 1250,"), std::string::npos) << seen.texts[0];
}

}  // namespace
}  // namespace kalto
