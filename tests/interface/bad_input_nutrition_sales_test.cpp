// Bad input to the nutrition and sales exports, as tables: null records, unit codes outside
// the three that scale values, values and numbers beyond their fields, oversized names and
// titles, and sale counts a scale cannot mean. A value beyond its field goes out as the value
// the field keeps (the same bytes as that value sent plainly).
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "sim/sales_store.hpp"
#include "support/connected_sim.hpp"

namespace kalto {
namespace {

using Payload = std::vector<uint8_t>;

constexpr std::size_t EntryUnit = 15;
constexpr std::size_t ValueWords = 40;

struct BadNutritionSalesInput : test::ConnectedSim {
    Payload LastPayload() {
        const auto frames = sim.Received();
        if (frames.empty() || frames.back().bytes.size() != FrameSize) return {};
        return Payload(frames.back().bytes.begin() + 3, frames.back().bytes.begin() + 3 + PayloadSize);
    }
    // The table with nutrient 1 in `unit` and every name as given.
    Payload SendTable(uint8_t unit, const char* name) {
        NutritionTableCluster table{};
        for (auto& e : table.Entries) e.Name = name;
        table.Entries[0].iUnit = unit;
        sim.scale.ClearReceived();
        EXPECT_EQ(kaltoTransferNutritionTableCluster(&table), 0);
        return LastPayload();
    }
    // One PLU's nutrition (the other three records zero), as the scale receives it.
    Payload SendPlu(const PluNutritionRecord& record) {
        PluNutritionCluster cluster{};
        cluster.Records[0] = record;
        sim.scale.ClearReceived();
        EXPECT_EQ(kaltoTransferPluNutritionCluster(&cluster), 0);
        return LastPayload();
    }
};

uint16_t Word(const Payload& p, std::size_t offset) {
    return p.size() < offset + 2 ? 0 : static_cast<uint16_t>(p[offset] | (p[offset + 1] << 8));
}

TEST_F(BadNutritionSalesInput, UnitCodesOutsideTheScaledOnesKeepValuesAsTheyAre) {
    // Codes 2 and 3 scale by 10, 4 by 100; every other code, 0 to 255, by 1. The table goes out
    // with the code as it is, and the next PLU's value 1.5 follows the code.
    for (int code = 0; code <= 255; ++code) {
        SCOPED_TRACE(code);
        const Payload table = SendTable(static_cast<uint8_t>(code), "FAT");
        ASSERT_EQ(table.size(), PayloadSize);
        EXPECT_EQ(table[EntryUnit], code);
        PluNutritionRecord r{};
        r.LFCode = 5;
        r.value[0] = 1.5;
        const int factor = code == 2 || code == 3 ? 10 : code == 4 ? 100 : 1;
        EXPECT_EQ(Word(SendPlu(r), ValueWords), static_cast<uint16_t>(std::trunc(1.5 * factor)));
    }
}

TEST_F(BadNutritionSalesInput, ValuesAndTextsBeyondTheirFieldsGoOutAsTheFieldKeepsThem) {
    SendTable(1, "FAT");  // every factor 1
    struct Row {
        const char* what;
        std::function<void(PluNutritionRecord&)> beyond;
        std::function<void(PluNutritionRecord&)> kept;
    };
    const std::string longTitle(5000, 'T');
    const Row rows[] = {
        {"value 1e300", [](PluNutritionRecord& r) { r.value[3] = 1e300; }, [](PluNutritionRecord& r) { r.value[3] = INT_MAX; }},
        {"value -1e300", [](PluNutritionRecord& r) { r.value[3] = -1e300; },
         [](PluNutritionRecord& r) { r.value[3] = INT_MIN; }},
        {"value NaN", [](PluNutritionRecord& r) { r.value[3] = NAN; }, [](PluNutritionRecord& r) { r.value[3] = 0; }},
        {"value infinite", [](PluNutritionRecord& r) { r.value[3] = INFINITY; },
         [](PluNutritionRecord& r) { r.value[3] = INT_MAX; }},
        {"percent DBL_MAX", [](PluNutritionRecord& r) { r.percent[0] = DBL_MAX; },
         [](PluNutritionRecord& r) { r.percent[0] = INT_MAX / 100.0 + 1; }},
        {"PLU code of 7 digits", [](PluNutritionRecord& r) { r.LFCode = 1234567; },
         [](PluNutritionRecord& r) { r.LFCode = 234567; }},
        {"negative PLU code", [](PluNutritionRecord& r) { r.LFCode = -3; }, [](PluNutritionRecord& r) { r.LFCode = 0; }},
        {"title of 5000 bytes", [&](PluNutritionRecord& r) { r.GroupTitle = longTitle.c_str(); },
         [](PluNutritionRecord& r) { r.GroupTitle = "TTTTTTTTTTTT"; }},
        {"print flag 255", [](PluNutritionRecord& r) { r.isPrint[2] = 255; }, [](PluNutritionRecord& r) { r.isPrint[2] = 1; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Every row's field holds something else in the plain record, so each row shows a change.
        PluNutritionRecord plain{};
        plain.LFCode = 8;
        plain.value[3] = 7;
        PluNutritionRecord beyond = plain;
        row.beyond(beyond);
        PluNutritionRecord kept = plain;
        row.kept(kept);
        const Payload sent = SendPlu(beyond);
        ASSERT_EQ(sent.size(), PayloadSize);
        EXPECT_EQ(sent, SendPlu(kept));
        EXPECT_NE(SendPlu(kept), SendPlu(plain)) << "row shows nothing";
    }
    // A nutrient name beyond its 14 bytes is cut to them.
    const std::string longName(1000, 'N');
    const Payload cut = SendTable(1, longName.c_str());
    EXPECT_EQ(cut, SendTable(1, "NNNNNNNNNNNNNN"));
}

TEST_F(BadNutritionSalesInput, NullRecordsAndImpossibleSaleCountsSendNothingMore) {
    struct Row {
        const char* what;
        std::function<int32_t()> call;
        int32_t result;
        std::size_t frames;
    };
    auto reportCount = [this](int32_t n) {
        auto hold = sim.scale.Lock();
        sim.scale.memory.sales.reportedCount = n;
    };
    const std::vector<Row> rows = {
        {"null nutrition table", [] { return kaltoTransferNutritionTableCluster(nullptr); }, -1, 0},
        {"null PLU nutrition cluster", [] { return kaltoTransferPluNutritionCluster(nullptr); }, -1, 0},
        {"sales: count -1 with closing",
         [=] {
             reportCount(-1);
             return kaltoUploadSaleData(1, nullptr);
         },
         -1, 1},
        {"sales: count INT_MIN as JSON with closing",
         [=] {
             reportCount(INT_MIN);
             return kaltoUploadSaleDataEx(1, nullptr);
         },
         -1, 1},
        {"sales: count beyond the block numbers",
         [=] {
             reportCount(2 * 65536 + 1);
             return kaltoUploadSaleDataEx(1, nullptr);
         },
         -1, 1},
        {"sales: none, with closing (the count read again first)",
         [=] {
             reportCount(0);
             return kaltoUploadSaleData(1, nullptr);
         },
         0, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        sim.scale.ClearReceived();
        EXPECT_EQ(row.call(), row.result);
        EXPECT_EQ(sim.ReceivedCount(), row.frames);
    }
    auto hold = sim.scale.Lock();
    EXPECT_EQ(sim.scale.memory.sales.closings, 1) << "only the upload of no sales closed";
}

}  // namespace
}  // namespace kalto
