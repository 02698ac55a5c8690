// Sale records: the wire record's fields, the JSON text, and the upload's exchanges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "codec/day_count.hpp"
#include "records/sale_upload.hpp"
#include "sim/sales_store.hpp"
#include "support/fake_channel.hpp"
#include "support/sim_link.hpp"

namespace kalto {
namespace {

using Wire = std::array<uint8_t, 128>;

// Two wire records of 128 bytes fill the 256-byte payload exactly. A test that passes only one
// leaves the second half zero.
std::array<uint8_t, PayloadSize> BlockOf(const Wire& first, const Wire& second = Wire{}) {
    std::array<uint8_t, PayloadSize> p{};
    std::copy(first.begin(), first.end(), p.begin());
    std::copy(second.begin(), second.end(), p.begin() + 128);
    return p;
}

// Unpacks with a count of 1 and returns the first record. The default position 2 puts two decimals
// in the prices, which matters only to tests that read them.
SaleRecord UnpackOne(const Wire& w, int32_t position = 2) {
    Settings settings;
    settings.position = position;
    SaleRecord out[2];
    UnpackSaleBlock(BlockOf(w), 1, settings, out);
    return out[0];
}

// Byte 15 packs two values: the low half is the unit, the high half the clerk. 0x3D is clerk 3 and
// unit 13, which reads as 4. The weight is bytes 16 and 17, high byte first, scaled by the unit:
// 0x05DC is 1500, and unit 4 divides by 1000 to give 1.5.
TEST(SaleUnpack, UnitClerkAndWeight) {
    const struct {
        uint8_t byte15;
        uint8_t hi, lo;
        int32_t unit, clerk;
        double weight;
    } cases[] = {
        {0x3D, 0x05, 0xDC, 4, 3, 1.5},     // unit 13 read as 4: 1500 / 1000
        {0xF2, 0x00, 123, 2, 0, 1230},     // clerk 15 read as 0; unit 2 multiplies by 10
        {0x0A, 0x05, 0xDC, 10, 0, 1500},   // units 9 to 12: no divisor
        {0x13, 0x00, 7, 3, 1, 700},        // unit 3 multiplies by 100
        {0xE5, 0x00, 15, 5, 14, 1.5},      // unit 5: tenths
        {0x0F, 0xFF, 0xFF, 4, 0, 65.535},  // high byte first, unsigned
        {0x01, 0x01, 0x00, 1, 0, 256},
    };
    for (const auto& c : cases) {
        Wire w{};
        w[15] = c.byte15;
        w[16] = c.hi;
        w[17] = c.lo;
        const SaleRecord r = UnpackOne(w);
        // The unary plus passes a copy of the value, so gtest's reference parameters don't bind to
        // the record's field itself. The other checks on record fields do the same.
        EXPECT_EQ(+r.WeightUnit, c.unit) << std::hex << int(c.byte15);
        EXPECT_EQ(+r.Clerk, c.clerk) << std::hex << int(c.byte15);
        EXPECT_DOUBLE_EQ(+r.Weight, c.weight) << std::hex << int(c.byte15);
    }
}

// The six bytes are month, day, hour, minute, second and a two-digit year counted from 2000. Each
// holds two decimal digits, read as high half * 10 + low half without checking the halves, so 0x1A
// gives 1 * 10 + 10 = 20 and fails as a month. A field that is no real date gives day count 0,
// which prints as 18991230000000.
TEST(SaleUnpack, TimeFieldsAreRealDatesOrZero) {
    const struct {
        std::array<uint8_t, 6> field;
        const char* text;
    } cases[] = {
        {{0x12, 0x31, 0x23, 0x59, 0x47, 0x24}, "20241231235900"},  // seconds byte ignored
        {{0x01, 0x01, 0x12, 0x30, 0x00, 0x24}, "20240101123000"},
        {{0x02, 0x29, 0x00, 0x00, 0x00, 0x24}, "20240229000000"},  // leap year
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "18991230000000"},  // month 0
        {{0x02, 0x29, 0x08, 0x00, 0x00, 0x23}, "18991230000000"},  // not a leap year
        {{0x04, 0x31, 0x08, 0x00, 0x00, 0x24}, "18991230000000"},  // 30-day month
        {{0x05, 0x01, 0x24, 0x00, 0x00, 0x24}, "18991230000000"},  // hour 24
        {{0x05, 0x01, 0x10, 0x60, 0x00, 0x24}, "18991230000000"},  // minute 60
        {{0x1A, 0x01, 0x10, 0x00, 0x00, 0x24}, "18991230000000"},  // 0x1A reads as 20
        {{0x12, 0x31, 0x00, 0x00, 0x00, 0x99}, "20991231000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDayCount(SaleTimeToDayCount(c.field)), c.text) << c.text;
    }
    const std::array<uint8_t, 6> noon = {0x01, 0x01, 0x12, 0x30, 0x00, 0x24};
    // Day 45292 is 1 January 2024 counted from 30 December 1899, and 12:30 is 12.5 / 24 = 0.520833
    // of a day.
    EXPECT_NEAR(SaleTimeToDayCount(noon), 45292.520833, 1e-6);
    EXPECT_EQ(SaleTimeToDayCount(std::array<uint8_t, 6>{}), 0.0);
}

// Every field gets its own value, so a wrong offset shows up as another field's number. User and
// code are six decimal digits in three bytes each, at 0 and 3; the times start at 18 and 25.
TEST(SaleUnpack, BothTimeFieldsAndTheByteFieldsLandInTheirPlaces) {
    Wire w{};
    const uint8_t head[] = {0x12, 0x34, 0x56, 0x99, 0x88, 0x77};
    std::copy(std::begin(head), std::end(head), w.begin());
    const uint8_t sale[] = {0x03, 0x15, 0x09, 0x30, 0x00, 0x24};
    const uint8_t online[] = {0x03, 0x16, 0x10, 0x45, 0x00, 0x24};
    std::copy(std::begin(sale), std::end(sale), w.begin() + 18);
    std::copy(std::begin(online), std::end(online), w.begin() + 25);
    // Bytes 24 and 31 are plain unsigned numbers, not decimal digits: 200 and 255 would come out
    // negative from a signed byte.
    w[24] = 200;
    w[31] = 255;
    const SaleRecord r = UnpackOne(w);
    EXPECT_EQ(+r.UserID, 123456);
    EXPECT_EQ(+r.LFCode, 998877);
    EXPECT_EQ(FormatDayCount(r.SaleTime), "20240315093000");
    EXPECT_EQ(FormatDayCount(r.OnlineTime), "20240316104500");
    EXPECT_EQ(+r.Rebate, 200);
    EXPECT_EQ(+r.Quantity, 255);
}

// Prices are decimal digits, four bytes for the unit price and five for the total. The digits
// 00001250 are 1250, and position 2 divides by 100 to give 12.5.
TEST(SaleUnpack, PricesByPosition) {
    Wire w{};
    const uint8_t unit[] = {0x00, 0x00, 0x12, 0x50};
    const uint8_t total[] = {0x00, 0x00, 0x98, 0x76, 0x54};
    std::copy(std::begin(unit), std::end(unit), w.begin() + 6);
    std::copy(std::begin(total), std::end(total), w.begin() + 10);
    const struct {
        int32_t position;
        double unitPrice, totalPrice;
    } cases[] = {{2, 12.5, 9876.54},
                 {0, 1250, 987654},
                 {3, 1.25, 987.654},
                 {-1, 1250, 987654},  // negative: divisor 1
                 // Beyond the 32-bit powers of ten the division still is by 10^Position.
                 {9, 1250e-9, 987654e-9},
                 {10, 1250e-10, 987654e-10},
                 {31, 1250e-31, 987654e-31},
                 {400, 0, 0}};
    for (const auto& c : cases) {
        const SaleRecord r = UnpackOne(w, c.position);
        // Compared to within a few units in the last place, because 1250 divided by a power of ten
        // need not round to the same double as the literal. At position 400 the quotient is below
        // the smallest double, so zero is expected.
        EXPECT_DOUBLE_EQ(+r.UnitPrice, c.unitPrice) << "position " << c.position;
        EXPECT_DOUBLE_EQ(+r.TotalPrice, c.totalPrice) << "position " << c.position;
    }
}

// The name field is 36 bytes from offset 32. In the last case the text is only six characters and
// zero bytes follow, so a zero ends the name as well; its leading spaces stay.
TEST(SaleUnpack, NamesLoseTrailingSpacesOnly) {
    const struct {
        std::string wire;
        std::string name;
    } cases[] = {
        {"APPLE" + std::string(31, ' '), "APPLE"},    {std::string(36, ' '), ""}, {"A B" + std::string(33, ' '), "A B"},
        {std::string(36, 'Z'), std::string(36, 'Z')}, {"  LEAD", "  LEAD"},
    };
    for (const auto& c : cases) {
        Wire w{};
        std::copy(c.wire.begin(), c.wire.end(), w.begin() + 32);
        const SaleRecord r = UnpackOne(w);
        EXPECT_EQ(std::string(r.Name), c.name);
        // A name of 36 characters fills the whole wire field, so the terminator needs a 37th place
        // in the record.
        EXPECT_EQ(+r.Name[36], 0);
    }
}

// With a count of 1 the second half of the block must be ignored even when it holds data. Here it
// is full of 0x11 and out[1] starts with user 77, and neither may survive. The same block unpacked
// with a count of 2 gives user 111111, which shows that the data was readable.
TEST(SaleUnpack, OneRecordBlockLeavesTheSecondZero) {
    Wire a{}, b{};
    a[2] = 0x01;
    b.fill(0x11);
    SaleRecord out[2];
    out[1].UserID = 77;
    UnpackSaleBlock(BlockOf(a, b), 1, Settings{}, out);
    EXPECT_EQ(+out[0].UserID, 1);
    // Looking at the raw bytes covers every field at once, including those added to SaleRecord
    // later.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&out[1]);
    for (std::size_t i = 0; i < sizeof(SaleRecord); ++i) ASSERT_EQ(bytes[i], 0) << i;
    UnpackSaleBlock(BlockOf(a, b), 2, Settings{}, out);
    EXPECT_EQ(+out[1].UserID, 111111);
}

// Pins the field order, the CRLF line ends and the one-space indent. In the name the quote and the
// backslash are escaped, while the slash and the byte 0xE9 pass through unchanged.
TEST(SaleJson, ExactText) {
    SaleRecord r{};
    r.Weight = 1.5;
    r.Quantity = 2;
    r.WeightUnit = 4;
    r.TotalPrice = 18.75;
    r.UnitPrice = 12.5;
    r.OnlineTime = 0;
    r.LFCode = 1234;
    r.Rebate = 3;
    r.SaleTime = *EncodeDayCount(2024, 12, 31, 23, 59);
    // Keep \xE9 last in the literal: a hex escape swallows all hex digits that follow it.
    std::strcpy(r.Name, "A \"B\\C/\xE9");
    r.UserID = 999999;
    r.Clerk = 14;
    JsonWriter writer(ZeroChar::Escaped);
    const std::string expected =
        "{\r\n \"Weight\": 1.5,\r\n \"Quantity\": 2,\r\n \"WeightUnit\": 4,\r\n \"TotalPrice\": 18.75,\r\n"
        " \"UnitPrice\": 12.5,\r\n \"OnlineTime\": \"18991230000000\",\r\n \"LFCode\": 1234,\r\n \"Rebate\": 3,\r\n"
        " \"SaleTime\": \"20241231235900\",\r\n \"Name\": \"A \\\"B\\\\C/\xE9\",\r\n \"UserID\": 999999,\r\n"
        " \"Clerk\": 14\r\n}";
    EXPECT_EQ(std::string(SaleToJson(r, writer)), expected);
}

// Small values must not switch to an exponent: 1e-5 is written as 0.00001. A third stops after 15
// digits, and 0.1 shows no rounding tail.
TEST(SaleJson, NumbersInFixedNotation) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{3.0, "3"},
                 {0.1, "0.1"},
                 {0, "0"},
                 {1e-5, "0.00001"},
                 {98765432.1, "98765432.1"},
                 {21474836.47, "21474836.47"},
                 {1.0 / 3, "0.333333333333333"}};
    JsonWriter writer(ZeroChar::Escaped);
    for (const auto& c : cases) {
        SaleRecord r{};
        r.Weight = c.value;
        const std::string text(SaleToJson(r, writer));
        // Cutting at the first comma isolates the weight, because Weight is the first field and
        // the decimal separator is a point.
        EXPECT_EQ(text.substr(0, text.find(",")), std::string("{\r\n \"Weight\": ") + c.text);
    }
}

// The upload against the simulated scale.
struct SaleUpload : testing::Test, test::SimLink {
    Settings settings;
    // Users are numbered from 1, so their numbers show the order of delivery. A second call starts
    // at 1 again and would add duplicates.
    void AddSales(int n) {
        for (int i = 1; i <= n; ++i) {
            sim::SimSale s;
            s.userId = i;
            s.pluCode = 100 + i;
            s.name = "ITEM " + std::to_string(i);
            sim.scale.memory.sales.Add(s);
        }
    }
    // Command and argument of every frame received.
    std::vector<std::pair<int, int>> Exchanges() {
        std::vector<std::pair<int, int>> v;
        for (const auto& f : sim.Received()) v.emplace_back(f.Command(), f.Argument());
        return v;
    }
    // Keeps the numbers of one handler call, so that tests can check them after the upload has
    // returned. secondUser is 0 when the block held a single record.
    struct Call {
        int32_t count, block, total;
        int32_t firstUser, secondUser;
    };
    std::vector<Call> calls;
    // The lambda captures this, so it must not outlive the fixture. Calls pile up in calls until a
    // test clears it.
    SaleBlockHandler Recorder() {
        return [this](const SaleRecord(&r)[2], int32_t count, int32_t block, int32_t total) {
            calls.push_back({count, block, total, r[0].UserID, r[1].UserID});
        };
    }
};

using Exchange = std::pair<int, int>;

// Request 14 with argument 128 reads the count, and 132 is the closing command. The closing is
// sent even when there are no records, and only after the count has been read a second time.
TEST_F(SaleUpload, NoRecordsNoBlocksClosingOnlyWhenAsked) {
    EXPECT_EQ(UploadSaleBlocks(link, settings, false, Recorder()), 0);
    EXPECT_EQ(Exchanges(), (std::vector<Exchange>{{14, 128}}));
    sim.scale.ClearReceived();
    EXPECT_EQ(UploadSaleBlocks(link, settings, true, Recorder()), 0);
    EXPECT_EQ(Exchanges(), (std::vector<Exchange>{{14, 128}, {14, 128}, {132, 0}})) << "the count again before the closing";
    EXPECT_TRUE(calls.empty());
    for (std::size_t i = 3; i < 259; ++i) ASSERT_EQ(sim.Received()[2].bytes[i], 0) << "closing payload " << i;
}

// Three records need two blocks, asked for with command 136 and arguments 0 and 1. The handler's
// block number starts at 1, so it is one higher than the argument on the wire.
TEST_F(SaleUpload, ThreeRecordsInTwoBlocksThenClosingEmptiesTheScale) {
    AddSales(3);
    EXPECT_EQ(UploadSaleBlocks(link, settings, true, Recorder()), 3);
    EXPECT_EQ(Exchanges(), (std::vector<Exchange>{{14, 128}, {136, 0}, {136, 1}, {14, 128}, {132, 0}}));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ((std::vector<int32_t>{calls[0].count, calls[0].block, calls[0].total, calls[0].firstUser, calls[0].secondUser}),
              (std::vector<int32_t>{2, 1, 3, 1, 2}));
    // The last block holds one record: count 1, block 2 of the upload, user 3, and 0 for the empty
    // second slot.
    EXPECT_EQ((std::vector<int32_t>{calls[1].count, calls[1].block, calls[1].total, calls[1].firstUser, calls[1].secondUser}),
              (std::vector<int32_t>{1, 2, 3, 3, 0}));
    EXPECT_TRUE(sim.scale.memory.sales.records.empty());
}

// The record number runs on from block to block: five records come in blocks of 2, 2 and 1 but are
// numbered 1 to 5, each with the total 5.
TEST_F(SaleUpload, JsonNumbersRecordsAcrossBlocks) {
    AddSales(5);
    std::vector<std::pair<int32_t, int32_t>> numbers;
    std::vector<std::string> names;
    EXPECT_EQ(UploadSaleJson(link, settings, false,
                             [&](std::string_view json, int32_t n, int32_t total) {
                                 numbers.emplace_back(n, total);
                                 const auto at = json.find("\"Name\": \"");
                                 // The searched text is nine characters long, so at + 9 is where
                                 // the name begins. Ending at the next quote works only because
                                 // these names contain no escaped quotes.
                                 names.emplace_back(json.substr(at + 9, json.find('"', at + 9) - at - 9));
                             }),
              5);
    EXPECT_EQ(numbers, (std::vector<std::pair<int32_t, int32_t>>{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
    EXPECT_EQ(names, (std::vector<std::string>{"ITEM 1", "ITEM 2", "ITEM 3", "ITEM 4", "ITEM 5"}));
    EXPECT_EQ(sim.scale.memory.sales.closings, 0);
    EXPECT_EQ(sim.scale.memory.sales.records.size(), 5u) << "no closing asked for";
}

// Only argument 1 is silenced, so block 0 arrives and reaches the handler. Block 1 is then tried
// twice with a retry count of 1. Closing after a partial upload would empty the scale of sales
// that nobody received, so it must not follow.
TEST_F(SaleUpload, FailedBlockEndsTheUploadWithoutClosing) {
    test::FakeLine fake(sim.scale);
    fake.Drive(link);
    AddSales(4);
    link.SetRetryCount(1);
    sim.scale.On(136, 1, [](sim::ScaleSim&, const sim::Request&) { return sim::Reply{}; });  // silent on block 1
    EXPECT_EQ(UploadSaleBlocks(link, settings, true, Recorder()), -1);
    EXPECT_EQ(Exchanges(), (std::vector<Exchange>{{14, 128}, {136, 0}, {136, 1}, {136, 1}}));
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(sim.scale.memory.sales.records.size(), 4u) << "the scale keeps its sales";
}

// Without a count there is no telling how many blocks to ask for, so the single count request is
// the only frame.
TEST_F(SaleUpload, FailedCountRequestsNothingMore) {
    test::FakeLine fake(sim.scale);
    fake.Drive(link);
    AddSales(2);
    link.SetRetryCount(0);
    sim.scale.faults.silent = true;
    EXPECT_EQ(UploadSaleBlocks(link, settings, true, Recorder()), -1);
    EXPECT_EQ(Exchanges(), (std::vector<Exchange>{{14, 128}}));
}

// The closing comes last, so -1 does not mean that nothing was delivered: the handler has already
// seen both sales. A caller that stores them as they come must expect them again on the next
// upload.
TEST_F(SaleUpload, RefusedClosingFailsAfterEveryCallback) {
    AddSales(2);
    sim.scale.On(132, 0, [](sim::ScaleSim&, const sim::Request&) { return sim::Reply::Refusal(); });
    EXPECT_EQ(UploadSaleBlocks(link, settings, true, Recorder()), -1);
    EXPECT_EQ(calls.size(), 1u);
}

// The count request sends whatever link.Payload holds, here 0x5A, whereas a block request goes out
// with a zero payload.
TEST_F(SaleUpload, CountRequestSendsPayloadAsLeftAndBlocksSendZeros) {
    AddSales(2);
    link.Payload.fill(0x5A);
    EXPECT_EQ(UploadSaleBlocks(link, settings, false, nullptr), 2) << "no handler: still every block";
    const auto frames = sim.Received();
    ASSERT_EQ(frames.size(), 2u);
    for (std::size_t i = 3; i < 259; ++i) {
        ASSERT_EQ(frames[0].bytes[i], 0x5A) << i;
        ASSERT_EQ(frames[1].bytes[i], 0) << i;
    }
}

// 258 is 0x0102; with the bytes swapped it would read as 513. It also takes 129 blocks, and since
// arguments start at 0 the last one is 128.
TEST_F(SaleUpload, CountIsReadHighByteFirst) {
    AddSales(258);
    EXPECT_EQ(UploadSaleBlocks(link, settings, false, Recorder()), 258);
    ASSERT_EQ(calls.size(), 129u);
    EXPECT_EQ(sim.Received().back().Argument(), 128);
    EXPECT_EQ(calls.back().secondUser, 258);
}

TEST_F(SaleUpload, MoreBlocksThanTheArgumentAddressesFailUnrequested) {
    // At two records a block, this count needs exactly one block more than MaxSaleBlocks. The
    // upload must fail right after the count, before any block is requested.
    sim.scale.memory.sales.reportedCount = 2 * MaxSaleBlocks + 1;
    EXPECT_EQ(UploadSaleBlocks(link, settings, true, Recorder()), -1);
    EXPECT_EQ(Exchanges(), (std::vector<Exchange>{{14, 128}}));
    sim.scale.ClearReceived();
    // A negative count fails as well: no block, and no closing command that would drop sales.
    for (const int32_t count : {-4, -1, INT32_MIN}) {
        sim.scale.ClearReceived();
        sim.scale.memory.sales.reportedCount = count;
        EXPECT_EQ(UploadSaleBlocks(link, settings, true, Recorder()), -1) << count;
        EXPECT_EQ(Exchanges(), (std::vector<Exchange>{{14, 128}})) << count;
    }
}

TEST_F(SaleUpload, DemoFileComesBackAsWritten) {
    std::string error;
    // The path is joined from adjacent string literals, so KALTO_SOURCE_DIR has to be defined as a
    // quoted string.
    ASSERT_TRUE(sim::LoadSalesJson(sim.scale.memory.sales, KALTO_SOURCE_DIR "/sim/demo_sales.json", error)) << error;
    // The handler gets a string_view, so each text is copied here to be examined after the upload.
    std::vector<std::string> texts;
    // Asserted rather than expected, because the checks below index texts up to 3.
    ASSERT_EQ(UploadSaleJson(link, settings, false, [&](std::string_view json, int32_t, int32_t) { texts.emplace_back(json); }),
              4);
    EXPECT_NE(texts[0].find("\"Weight\": 1.254,"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("\"TotalPrice\": 4.38,"), std::string::npos);
    EXPECT_NE(texts[0].find("\"SaleTime\": \"20240315093000\""), std::string::npos) << "seconds are not kept";
    EXPECT_NE(texts[1].find("\"Name\": \"Emmental, sliced\""), std::string::npos);
    EXPECT_NE(texts[3].find("\"Rebate\": 10,"), std::string::npos);
    EXPECT_NE(texts[3].find("\"OnlineTime\": \"20240315104800\""), std::string::npos);
    EXPECT_FALSE(sim::LoadSalesJson(sim.scale.memory.sales, "/nonexistent/sales.json", error));
}


// The user numbers the callbacks saw, in order (the second of a one-record block left out).
std::vector<int32_t> Users(const std::vector<SaleUpload::Call>& calls) {
    std::vector<int32_t> users;
    for (const auto& c : calls) {
        users.push_back(c.firstUser);
        // The count decides, not the user number, so the zero of an unused slot never enters the
        // list.
        if (c.count == 2) users.push_back(c.secondUser);
    }
    return users;
}

// A reply that arrives cut must not be unpacked as a block with missing data. It is asked for
// again, and if no whole reply comes the upload fails with only users 1 and 2 delivered and no
// closing.
TEST_F(SaleUpload, ACutBlockReplyIsNoBlock) {
    struct Case {
        int32_t cutReplies;  // replies to block requests cut, from block 1 on (-1: all)
        int32_t result;
        std::vector<int32_t> users;
        int32_t closings;
    };
    const Case cases[] = {
        {1, 4, {1, 2, 3, 4}, 1},  // asked for again, then whole
        {-1, -1, {1, 2}, 0},      // never whole: the upload fails and the scale keeps its sales
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cutReplies);
        // Each case gets its own scale and link, so faults, sales and closings start fresh. Only
        // settings and calls come from the fixture, which is why calls is cleared by hand.
        test::SimLink fresh;
        test::FakeLine fake(fresh.scale());
        fake.Drive(fresh.link);
        for (int i = 1; i <= 4; ++i) {
            sim::SimSale sale;
            sale.userId = i;
            fresh.scale().memory.sales.Add(sale);
        }
        fresh.scale().faults.replyLength = 100;
        // The window covers replies to command 136 only, starting at index 1, so block 0 always
        // arrives whole and the count request is untouched.
        fresh.scale().faults.cut = sim::ReplyWindow{1, c.cutReplies, 136};
        calls.clear();
        EXPECT_EQ(UploadSaleBlocks(fresh.link, settings, true, Recorder()), c.result);
        EXPECT_EQ(Users(calls), c.users);
        EXPECT_EQ(fresh.scale().memory.sales.closings, c.closings);
    }
}

// Closing empties the scale, so a sale made after the count was read would be lost with it. There
// are two ways to notice one. With 3 sales the last block has a free slot, and the fourth sale
// appears there, so the count need not be read again. With 4 sales every slot is taken, and only
// the second count, 5 instead of 4, gives it away.
TEST_F(SaleUpload, ASaleRungUpDuringThePullSkipsTheClosing) {
    // The handler runs between two exchanges: a sale made there is made during the pull.
    struct Case {
        const char* what;
        int32_t held;
        int32_t ringUpAtBlock;
        std::vector<Exchange> exchanges;
    };
    const std::vector<Case> cases = {
        {"odd count: the new sale in the last block's unused slot", 3, 1, {{14, 128}, {136, 0}, {136, 1}}},
        {"even count: the count read again differs", 4, 2, {{14, 128}, {136, 0}, {136, 1}, {14, 128}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case leaves its sales on the scale, since no closing was sent.
        sim.scale.memory.sales.records.clear();
        sim.scale.ClearReceived();
        AddSales(c.held);
        calls.clear();
        const SaleBlockHandler record = Recorder();
        const SalePull pull = PullSaleBlocks(link, settings, true,
                                             [&](const SaleRecord(&r)[2], int32_t n, int32_t block, int32_t total) {
                                                 record(r, n, block, total);
                                                 if (block == c.ringUpAtBlock) {
                                                     // The test changes the scale's memory itself here,
                                                     // so it holds the scale's lock until the end of this
                                                     // if block.
                                                     auto hold = sim.scale.Lock();
                                                     sim::SimSale s;
                                                     s.userId = 99;
                                                     sim.scale.memory.sales.Add(s);
                                                 }
                                             });
        // Only the sales counted at the start are reported; the late one is left for the next
        // pull.
        EXPECT_EQ(pull.records, c.held) << "every counted sale delivered";
        EXPECT_EQ(pull.closing, SaleClosing::SalesArrived);
        EXPECT_EQ(Exchanges(), c.exchanges) << "no closing command";
        EXPECT_EQ(sim.scale.memory.sales.records.size(), static_cast<std::size_t>(c.held + 1));
        EXPECT_EQ(sim.scale.memory.sales.closings, 0);
    }
    sim.scale.ClearReceived();
    // The last case left 4 + 1 = 5 sales. None arrives during this pull, so the closing goes
    // through.
    EXPECT_EQ(UploadSaleBlocks(link, settings, true, Recorder()), 5) << "the next pull takes them all and closes";
    EXPECT_TRUE(sim.scale.memory.sales.records.empty());
}

// Six sales make three blocks. Before the real answers to blocks 1 and 2 the previous block's
// reply arrives once more, hence 2 replays. Taking a replay for the answer would deliver users 1
// and 2 twice and then close, losing sales that were never delivered.
TEST_F(SaleUpload, AReplayedReplyOfThePreviousBlockIsNoReplyToThisOne) {
    AddSales(6);
    sim.scale.faults.replayPrevious = true;
    sim.scale.faults.replayed = sim::ReplyWindow{1, -1, 136};
    EXPECT_EQ(UploadSaleBlocks(link, settings, true, Recorder()), 6);
    EXPECT_EQ(Users(calls), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(sim.scale.Injected().replayed, 2);
    EXPECT_EQ(Exchanges(), (std::vector<Exchange>{{14, 128}, {136, 0}, {136, 1}, {136, 2}, {14, 128}, {132, 0}}))
        << "the real answer follows in the same attempt";
    EXPECT_TRUE(sim.scale.memory.sales.records.empty());
}

}  // namespace
}  // namespace kalto
