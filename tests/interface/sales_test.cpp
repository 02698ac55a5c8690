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

// Pulls stored sales through the two upload calls and checks what the host gets, in which order,
// and whether the scale is then closed. The callbacks copy every block or text into one global
// record, which the tests reset before each pull they check. Sales are put straight into the
// simulator's store, and later tests replay or cut its replies, or add a sale in the middle of a
// pull. A closing empties the store, so its count and the remaining records show whether sales
// could be lost.
struct Seen {
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<std::string> texts;
    std::vector<std::pair<int32_t, int32_t>> numbers;
};
Seen seen;

// Copies a whole block, two records of 101 bytes, so the checks don't depend on the library's
// buffer after the return.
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
    // Replaces the base SetUp, so it must connect by itself. Every test starts with three sales
    // stored and a link open.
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
    // Each pair is the block's number and the count of sales, not of blocks: three sales travel in
    // two blocks.
    EXPECT_EQ(seen.numbers, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {2, 3}}));
    SaleRecord second;
    // Copied out because the second record starts at the odd offset 101. The unary plus in the
    // checks below hands the macros a copy instead of a reference to the field.
    std::memcpy(&second, seen.blocks[0].data() + 101, sizeof second);
    EXPECT_EQ(+second.UserID, 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(seen.blocks[0].data() + 4), "PEAR 1") << "Name at offset 4";
    EXPECT_DOUBLE_EQ(+second.UnitPrice, 12.5);
    // The third sale leaves the last block's second half unused, and it must reach the host as
    // zeros.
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
    // Connects again so these settings replace those of SetUp. With no decimals the 1250 steps
    // stay 1250, where the default gives 12.5.
    Connect(settings.c_str());
    EXPECT_EQ(kaltoUploadSaleDataEx(0, OnJson), 3);
    EXPECT_NE(seen.texts[0].find("\"UnitPrice\": 1250,"), std::string::npos) << seen.texts[0];
}


// The user numbers in the JSON texts seen, in order.
std::vector<int32_t> UsersSeen() {
    std::vector<int32_t> users;
    for (const std::string& t : seen.texts) {
        const std::size_t at = t.find("\"UserID\": ");
        // The key with its colon and space is 10 characters long, and the number ends at the next
        // comma. A text without the key gives -1, which fails the comparison instead of throwing.
        users.push_back(at == std::string::npos ? -1 : std::stoi(t.substr(at + 10)));
    }
    return users;
}

TEST_F(SalesExports, EverySaleOnceThoughBlockRepliesComeReplayedOrCut) {
    struct Case {
        const char* what;
        void (*fault)(sim::Faults&);
    };
    const Case cases[] = {
        {"the previous block's reply before each one",
         [](sim::Faults& f) {
             f.replayPrevious = true;
             f.replayed = sim::ReplyWindow{1, -1, 136};
         }},
        {"block 1's reply cut once",  // the first case's three block replies counted before it
         [](sim::Faults& f) {
             f.replyLength = 100;
             // Six sales make three blocks, so this case's first block reply is the fourth
             // counted. Changing the number of sales or the order of the cases moves it.
             f.cut = sim::ReplyWindow{3 + 1, 1, 136};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seen = Seen{};
        {
            // Held while the store and the faults are replaced together, and released before the
            // pull starts.
            auto hold = sim.scale.Lock();
            sim.scale.memory.sales.records.clear();
            for (int i = 1; i <= 6; ++i) {
                sim::SimSale s;
                s.userId = i;
                sim.scale.memory.sales.Add(s);
            }
            sim.scale.faults = sim::Faults{};
            c.fault(sim.scale.faults);
        }
        EXPECT_EQ(kaltoUploadSaleDataEx(1, OnJson), 6);
        EXPECT_EQ(UsersSeen(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
        EXPECT_TRUE(sim.scale.memory.sales.records.empty()) << "closed only after every sale arrived";
    }
}

// A cashier rings up a sale while the host takes the first record of a pull.
sim::ScaleSim* cashierScale = nullptr;
// Runs inside the host's callback, so the test must set the pointer before it starts the pull.
void RingUpSale() {
    auto hold = cashierScale->Lock();
    sim::SimSale s;
    s.userId = 99;
    cashierScale->memory.sales.Add(s);
}
int32_t KALTO_CALL OnJsonRingingUp(const void* data, int32_t number, int32_t total) {
    OnJson(data, number, total);
    // Only the first record triggers it, so each pull gains exactly one sale.
    if (number == 1) RingUpSale();
    return 0;
}
int32_t KALTO_CALL OnBlockRingingUp(const void* data, int32_t number, int32_t total) {
    OnBlock(data, number, total);
    if (number == 1) RingUpSale();
    return 0;
}

TEST_F(SalesExports, ASaleRungUpDuringThePullSkipsTheClosingAndCountsWhatWasDelivered) {
    // Three sales: the new one lands in the last block's unused slot.
    cashierScale = &sim.scale;
    EXPECT_EQ(kaltoUploadSaleDataEx(1, OnJsonRingingUp), 3);
    EXPECT_EQ(UsersSeen(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(sim.scale.memory.sales.closings, 0);
    EXPECT_EQ(sim.scale.memory.sales.records.size(), 4u) << "no sale dropped";
    // Four now: the next one shows only in the count read again before the closing.
    seen = Seen{};
    // Four sales fill both blocks, so the fifth would belong to a third block that this pull
    // doesn't read.
    EXPECT_EQ(kaltoUploadSaleData(1, OnBlockRingingUp), 4);
    EXPECT_EQ(seen.blocks.size(), 2u);
    EXPECT_EQ(sim.scale.memory.sales.closings, 0);
    EXPECT_EQ(sim.scale.memory.sales.records.size(), 5u);
    seen = Seen{};
    // With no sale added this time, all five arrive and the closing goes out.
    EXPECT_EQ(kaltoUploadSaleDataEx(1, OnJson), 5);
    EXPECT_EQ(sim.scale.memory.sales.closings, 1);
    EXPECT_TRUE(sim.scale.memory.sales.records.empty());
}

TEST_F(SalesExports, AnEarlierPullsBlockAnswerArrivingLateIsNotThisPullsBlock) {
    {
        auto hold = sim.scale.Lock();
        sim.scale.memory.sales.records.clear();
        for (const int32_t u : {1, 2}) {
            sim::SimSale s;
            s.userId = u;
            sim.scale.memory.sales.Add(s);
        }
    }
    // Leaves a block answer to replay. Both pulls hold two sales, so the old answer differs from
    // the new one only in its users, 1 and 2 against 3 and 4.
    ASSERT_EQ(kaltoUploadSaleDataEx(1, OnJson), 2);
    seen = Seen{};
    {
        auto hold = sim.scale.Lock();
        for (const int32_t u : {3, 4}) {
            sim::SimSale s;
            s.userId = u;
            sim.scale.memory.sales.Add(s);
        }
        sim.scale.faults.replayStale = true;
        sim.scale.faults.staleReplayed = sim::ReplyWindow{0, -1, 136};
    }
    EXPECT_EQ(kaltoUploadSaleDataEx(1, OnJson), 2);
    // Proves the old answer was really sent, since otherwise the test would pass without trying
    // anything.
    EXPECT_EQ(sim.scale.Injected().staleReplayed, 1);
    EXPECT_EQ(UsersSeen(), (std::vector<int32_t>{3, 4}));
    EXPECT_TRUE(sim.scale.memory.sales.records.empty());
}

}  // namespace
}  // namespace kalto
