// PLUs written to the simulated scale and read back give the host's values again.
#include "plu_sim_link.hpp"
#include "records/hotkeys.hpp"
#include "records/plu_download.hpp"
#include "records/plu_json.hpp"
#include "records/plu_unpack.hpp"
#include "records/plu_upload.hpp"

namespace kalto {
namespace {

// Sends PLUs as host records or as JSON, then uploads them and compares the result with what was
// sent. The upload's sink receives JSON text and a record number; the helper here uses the number
// to fetch the wire record from the scale's memory and unpacks it, which gives typed fields to
// compare. Writing and reading share the fixture's settings, because these decide how some bytes
// are understood. Hotkeys are not in the wire record, so they are looked for in the JSON text.
struct PluRoundTrip : test::PluSimLink {
    // Every PLU the scale holds, unpacked again from its wire record, in record order.
    std::vector<UploadedPlu> ReadBack(int32_t expectedResult) {
        std::vector<UploadedPlu> out;
        EXPECT_EQ(UploadPluData(link, settings,
                                [&](std::string_view, int32_t number) {
                                    // Numbers reported to the sink count from 1, the store's index
                                    // from 0; at() throws if a number lies outside the store.
                                    const auto& records = sim.scale.memory.plus.Records();
                                    const auto plu = UnpackPluWireRecord(records.at(static_cast<std::size_t>(number - 1)),
                                                                         settings);
                                    if (plu) out.push_back(*plu);
                                }),
                  expectedResult);
        return out;
    }
};

TEST_F(PluRoundTrip, ClustersComeBackWithTheirValues) {
    // The records point into these buffers, so the vector must not grow or go away until the last
    // comparison: growing would move the arrays and leave the Name pointers dangling.
    auto names = std::vector<std::array<char, 36>>{test::NameBuffer("APPLE"), test::NameBuffer("PEAR \xE9"),
                                                   test::NameBuffer("PLUM"), test::NameBuffer("FIG"),
                                                   test::NameBuffer("KIWI")};
    PluRecord first[4]{};
    PluRecord second[4]{};
    for (int i = 0; i < 5; ++i) {
        PluRecord& r = i < 4 ? first[i] : second[0];
        r.Name = names[static_cast<std::size_t>(i)].data();
        r.LFCode = 100 + i;
        r.Code = "2000012345";
        // The top bit is the lock and the low seven bits are the bar code, so 0x85 comes back as 5
        // and locked.
        r.BarCode = 0x85;
        r.UnitPrice = 1234 * (i + 1);
        r.WeightUnit = i == 4 ? 5 : 4;
        r.Deptment = 12;
        // Both tares fit their unit's steps exactly: unit 5 keeps one decimal (1.2 is 12 steps),
        // unit 4 keeps three (0.125 is 125 steps).
        r.Tare = i == 4 ? 1.2 : 0.125;
        r.ShlefTime = -7 * i;
        r.PackageType = i;
        r.PackageWeight = 2.5;
        r.Tolerance = 9;
        r.Message1 = 300 + i;
        r.MultiLabel = 200;
        r.Rebate = -3;
    }
    ASSERT_EQ(TransferPluCluster(link, settings, first), 0);
    ASSERT_EQ(TransferPluCluster(link, settings, second), 0);
    std::array<int32_t, 84> keys{};
    // Index 10 of page 1 is key 84 + 10 + 1 = 95, and 104 is the number of the fifth PLU.
    keys[10] = 104;
    ASSERT_EQ(TransferHotkey(link, keys.data(), 1), 0);

    std::vector<std::string> texts;
    std::vector<int32_t> numbers;
    // The result counts places in whole blocks of four, so five PLUs spread over two blocks answer
    // 8.
    ASSERT_EQ(UploadPluData(link, settings,
                            [&](std::string_view json, int32_t n) { texts.emplace_back(json), numbers.push_back(n); }),
              8);
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3, 4, 5})) << "the zero records of a cluster are not kept";
    const auto back = ReadBack(8);
    ASSERT_EQ(back.size(), 5u);
    for (std::size_t i = 0; i < back.size(); ++i) {
        // Copies: the host record is packed, its fields are not aligned for a reference.
        const PluRecord r = i < 4 ? first[i] : second[0];
        const int32_t number = r.LFCode, price = r.UnitPrice, unit = r.WeightUnit, shelf = r.ShlefTime;
        const int32_t type = r.PackageType, message = r.Message1;
        const double tare = r.Tare;
        const UploadedPlu& p = back[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.Name, std::string(r.Name));
        EXPECT_EQ(p.LFCode, number);
        EXPECT_EQ(p.Code, "2000012345");
        EXPECT_EQ(p.BarCode, 5);
        EXPECT_TRUE(p.IsLock);
        // The price travels as a whole number and is read with two decimals: 1234 comes back as
        // 12.34.
        EXPECT_EQ(p.UnitPrice, price / 100.0);
        EXPECT_EQ(p.WeightUnit, unit);
        EXPECT_EQ(p.Deptment, 12);
        EXPECT_EQ(p.Tare, tare);
        EXPECT_EQ(p.ShlefTime, shelf);
        EXPECT_EQ(p.PackageType, type);
        EXPECT_EQ(p.PackageWeight, 2.5);
        EXPECT_EQ(p.Tolerance, 9);
        EXPECT_EQ(p.Message1, message);
        EXPECT_EQ(p.MultiLabel, 200);
        EXPECT_EQ(p.Rebate, -3);
    }
    EXPECT_NE(texts[4].find("\"HotKey\": 95,"), std::string::npos) << texts[4];
    EXPECT_NE(texts[1].find("\"Name\": \"PEAR \xE9\","), std::string::npos) << "text bytes come back unchanged";
}

TEST_F(PluRoundTrip, RewritingAPluReplacesItInPlaceAndClearEmpties) {
    ASSERT_EQ(TransferPluByJson(link, settings, R"([{"Name":"A","LFCode":1},{"Name":"B","LFCode":2},{"Name":"C","LFCode":3}])"),
              0);
    // The PLU number decides which record is replaced: 2 is already stored, so the upload still
    // finds three records and C stays third.
    ASSERT_EQ(TransferPluByJson(link, settings, R"([{"Name":"B2","LFCode":2,"UnitPrice":999}])"), 0);
    auto back = ReadBack(4);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].Name, "B2");
    EXPECT_EQ(back[1].UnitPrice, 9.99);
    EXPECT_EQ(back[2].Name, "C");
    ASSERT_EQ(ClearPluData(link), 0);
    EXPECT_TRUE(ReadBack(0).empty());
}

TEST_F(PluRoundTrip, RecommendedDaysTravelInTheNameField) {
    settings.isShowRecomdays = true;
    // The zero bytes after the text are sent as spaces, which is why the name reads back with 30
    // of them.
    std::array<char, 36> name = test::NameBuffer("MILK");
    name[34] = static_cast<char>(0xFF);  // keeps bytes 34 and 35 as they stand
    name[35] = 0x2C;
    PluRecord cluster[4]{};
    cluster[0].Name = name.data();
    cluster[0].LFCode = 7;
    ASSERT_EQ(TransferPluCluster(link, settings, cluster), 0);
    const auto back = ReadBack(4);
    ASSERT_EQ(back.size(), 1u);
    // The field's trailing spaces end at byte 35, so the name keeps the spaces before the days.
    EXPECT_EQ(back[0].Name, "MILK" + std::string(30, ' '));
    // (255 - 160) * 256 + 44 = 24364 days, high byte first.
    EXPECT_EQ(back[0].Recomdays, (0xFF - 160) * 256 + 0x2C);
}

}  // namespace
}  // namespace kalto
