// Nutrition tables and PLU nutrition records on the wire, from records and from JSON, and the clear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/nutrition.hpp"
#include "records/nutrition_json.hpp"
#include "support/fake_channel.hpp"
#include "support/sim_link.hpp"

namespace kalto {
namespace {

// Checks the bytes that nutrition data becomes on its way to the scale. The first tests call the
// packers directly on a WorkArea, while the NutritionLink tests send over a simulated link and
// read back the frames and the scale's memory. A table payload holds twelve 16-byte entries and a
// PLU nutrition payload holds four 64-byte records, both in 256 bytes. The units array ties the
// two together: sending a table fills it, and packing PLU values later scales each one by the unit
// at the same index, so the table has to go first.
std::vector<uint8_t> Bytes(const WorkArea& a, std::size_t from, std::size_t n) {
    return std::vector<uint8_t>(a.begin() + from, a.begin() + from + n);
}
std::vector<uint8_t> Bytes(const std::vector<uint8_t>& a, std::size_t from, std::size_t n) {
    return std::vector<uint8_t>(a.begin() + from, a.begin() + from + n);
}
// The resize both pads and cuts: "AB" at 14 gains twelve spaces, and a 20-letter name keeps its
// first 14 letters. The zero that the packers put after a short name is not added here, so tests
// set it by hand.
std::vector<uint8_t> Field(std::string text, std::size_t size) {
    text.resize(size, ' ');
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(NutritionTable, NameFieldsIndexAndUnit) {
    const std::string fourteen = "ABCDEFGHIJKLMN";
    // Covers a short name, null, empty, exactly 14 bytes and more than 14. The six entries without
    // an initializer are null.
    const char* names[12] = {"AB", nullptr, "", "ABCDEFGHIJKLMN", "ABCDEFGHIJKLMNOPQRST", "Fat"};
    NutritionTableCluster table{};
    for (std::size_t k = 0; k < 12; ++k) {
        table.Entries[k].Name = names[k];
        table.Entries[k].iUnit = static_cast<uint8_t>(k == 0 ? 3 : 0xF0 + k);
    }
    WorkArea payload;
    // A nonzero fill exposes any byte the packer fails to write.
    payload.fill(0xEE);
    PackNutritionTable(table, payload);
    // An entry is its number counted from 1, 14 name bytes and the unit in byte 15. A name shorter
    // than the field is followed by one zero and then spaces.
    EXPECT_EQ(Bytes(payload, 0, 16),
              (std::vector<uint8_t>{1, 'A', 'B', 0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 3}));
    const std::vector<uint8_t> expectedNames[] = {Field("AB", 14),     Field("", 14),       Field("", 14),
                                                  Field(fourteen, 14), Field(fourteen, 14), Field("Fat", 14)};
    for (std::size_t k = 1; k < 6; ++k) {
        auto expected = expectedNames[k];
        // "Fat" has its closing zero at index 3. Null and empty names get spaces with no zero, and
        // names of 14 bytes or more leave no room for one.
        if (k == 5) expected[3] = 0;
        EXPECT_EQ(payload[16 * k], k + 1);
        EXPECT_EQ(Bytes(payload, 16 * k + 1, 14), expected) << "entry " << k;
        EXPECT_EQ(payload[16 * k + 15], 0xF0 + k);
    }
    // Twelve entries of 16 bytes end at 192, and the rest of the payload must be zeroed.
    for (std::size_t i = 192; i < 256; ++i) ASSERT_EQ(payload[i], 0) << i;
}

PluNutritionCluster OneRecord(int32_t code, const char* title) {
    PluNutritionCluster c{};
    c.Records[0].LFCode = code;
    c.Records[0].GroupTitle = title;
    return c;
}

// Words travel low byte first, so the bytes D3 84 read as 0x84D3, which is 34003.
uint16_t WordAt(const WorkArea& p, std::size_t at) { return static_cast<uint16_t>(p[at] | p[at + 1] << 8); }

TEST(PluNutrition, CodeTitleAndLayout) {
    // The code takes three bytes with two decimal digits in each, highest first, so 1234567 loses
    // its leading 1 and becomes 23 45 67. The title has 12 bytes from offset 4: a shorter one gets
    // a zero and then spaces, a longer one is cut without a zero.
    const struct {
        int32_t code;
        const char* title;
        std::vector<uint8_t> head;
    } cases[] = {
        {1234567, "Per 100 g", {0x23, 0x45, 0x67, 0, 'P', 'e', 'r', ' ', '1', '0', '0', ' ', 'g', 0, ' ', ' '}},
        {42, nullptr, {0x00, 0x00, 0x42, 0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}},
        {999999, "TWELVE CHARS", {0x99, 0x99, 0x99, 0, 'T', 'W', 'E', 'L', 'V', 'E', ' ', 'C', 'H', 'A', 'R', 'S'}},
        {1, "THIRTEEN CHAR", {0x00, 0x00, 0x01, 0, 'T', 'H', 'I', 'R', 'T', 'E', 'E', 'N', ' ', 'C', 'H', 'A'}},
    };
    for (const auto& c : cases) {
        WorkArea payload;
        payload.fill(0xEE);
        PackPluNutrition(OneRecord(c.code, c.title), NutritionUnits{}, payload);
        EXPECT_EQ(Bytes(payload, 0, 16), c.head) << c.code;
        for (std::size_t i = 64; i < 256; ++i) {
            // Records 1 to 3 of the cluster are all zero: code 0, blank title, zero words.
            const std::size_t at = i % 64;
            ASSERT_EQ(payload[i], at >= 4 && at < 16 ? ' ' : 0) << i;
        }
    }
}

TEST(PluNutrition, PercentWordsWithThePrintFlagAdded) {
    // A percent is sent in hundredths, and printing adds 32768: 12.35 gives 1235, then 34003. As a
    // double, 0.29 * 100 falls just below 29, so that row fails if the packer truncates instead of
    // rounding. With the flag, 400 gives 72768, which wraps to 7232.
    const struct {
        double percent;
        bool print;
        uint16_t word;
    } cases[] = {
        {12.35, true, 34003},
        {12.35, false, 1235},
        {-0.01, false, 0xFFFF},
        {0.29, false, 29},
        {-0.01, true, 32767},  // the flag is added to the wrapped word, not ORed
        {400, true, static_cast<uint16_t>(40000 + 32768)},
        {0, true, 32768},
    };
    for (const auto& c : cases) {
        PluNutritionCluster cluster = OneRecord(1, "X");
        cluster.Records[0].percent[7] = c.percent;
        // The value 5 checks that any nonzero isPrint adds exactly one flag, whatever its size.
        cluster.Records[0].isPrint[7] = c.print ? 5 : 0;
        WorkArea payload{};
        PackPluNutrition(cluster, NutritionUnits{}, payload);
        // Percent words start at offset 16 with two bytes each, so index 7 sits at 30.
        EXPECT_EQ(WordAt(payload, 16 + 14), c.word) << c.percent << (c.print ? " printed" : "");
    }
}

TEST(PluNutrition, ValueWordsScaledByTheUnitOfTheLastTable) {
    // The scaled value loses its fraction, unlike a percent: 12.5 with factor 1 gives 12, not 13.
    // Results outside 16 bits wrap, so 700 * 100 = 70000 is sent as 4464.
    const struct {
        uint8_t unit;
        double value;
        uint16_t word;
    } cases[] = {
        {0, 12.5, 12},
        {1, 12.5, 12},
        {2, 12.5, 125},
        {3, 12.5, 125},
        {4, 12.5, 1250},
        {5, 12.5, 12},
        {255, 12.5, 12},
        {4, -0.5, static_cast<uint16_t>(-50)},
        {4, 700, static_cast<uint16_t>(70000)},
    };
    for (const auto& c : cases) {
        PluNutritionCluster cluster = OneRecord(1, "X");
        NutritionUnits units{};
        for (std::size_t k = 0; k < 12; ++k) {
            cluster.Records[0].value[k] = c.value;
            // Only the last index carries the unit under test, which proves that each value is
            // scaled by its own unit and not by a shared one. Its word is at 40 + 22, the last two
            // bytes of the record.
            units[k] = k == 11 ? c.unit : 0;
        }
        WorkArea payload{};
        PackPluNutrition(cluster, units, payload);
        EXPECT_EQ(WordAt(payload, 40 + 22), c.word) << "unit " << int(c.unit);
        EXPECT_EQ(WordAt(payload, 40), static_cast<uint16_t>(static_cast<int32_t>(c.value))) << "unit 0 elsewhere: factor 1";
    }
    const struct {
        int32_t code;
        int32_t factor;
    } factors[] = {{0, 1}, {1, 1}, {2, 10}, {3, 10}, {4, 100}, {5, 1}, {12, 1}};
    for (const auto& f : factors) EXPECT_EQ(NutritionUnitFactor(static_cast<uint8_t>(f.code)), f.factor) << f.code;
}

struct NutritionLink : testing::Test, test::SimLink {
    NutritionUnits units{};
    std::vector<uint8_t> LastPayload() {
        const auto frames = sim.Received();
        EXPECT_FALSE(frames.empty());
        // EXPECT_FALSE does not leave the function, so an empty list still needs a result. The
        // zero-filled vector keeps the callers' indexes up to 255 in range. For a real frame, the
        // payload starts after three leading bytes.
        return frames.empty() ? std::vector<uint8_t>(261) : Bytes(frames.back().bytes, 3, 256);
    }
};

TEST_F(NutritionLink, TableSetsTheUnitsEvenWhenNotAcknowledged) {
    test::FakeLine fake(sim.scale);
    fake.Drive(link);
    NutritionTableCluster table{};
    for (std::size_t k = 0; k < 12; ++k) table.Entries[k].iUnit = static_cast<uint8_t>(k);
    ASSERT_EQ(TransferNutritionTable(link, table, units), 0);
    EXPECT_EQ(sim.scale.memory.nutrition.table[4].unit, 4);
    EXPECT_EQ(sim.Received().back().Command(), 89);
    // Entry 0 had unit 0 in the first transfer, so a 4 in units[0] can only come from the failed
    // one.
    table.Entries[0].iUnit = 4;
    sim.scale.faults.silent = true;
    link.SetRetryCount(0);
    EXPECT_EQ(TransferNutritionTable(link, table, units), -1);
    EXPECT_EQ(units[0], 4);
    EXPECT_EQ(units[11], 11);
}

TEST_F(NutritionLink, JsonTableFillsMissingEntriesBlankAndReadsAtMostTwelve) {
    // The 9s show that entries absent from the JSON are reset to unit 0 and do not keep their old
    // value.
    units.fill(9);
    // 259 keeps its low byte, 3, and the string "3" is read as a number. The third entry has a
    // unit but no name, so its name field goes out blank.
    ASSERT_EQ(TransferNutritionTableJson(link, R"([{"Name":"Energy","iUnit":1},{"Name":"Protein","iUnit":259},{"iUnit":"3"}])",
                                         units),
              0);
    EXPECT_EQ(units, (NutritionUnits{1, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const auto p = LastPayload();
    EXPECT_EQ(Bytes(p, 1, 14), ([] {
                  auto f = Field("Energy", 14);
                  f[6] = 0;
                  return f;
              }()));
    for (std::size_t k = 2; k < 12; ++k) EXPECT_EQ(Bytes(p, 16 * k + 1, 14), Field("", 14)) << k;
    EXPECT_EQ(sim.scale.memory.nutrition.table[1].name, "Protein");

    // Fourteen entries are offered; N12 must land in the last slot, while N13 and N14 are dropped
    // without an error.
    std::string many = "[";
    for (int i = 1; i <= 14; ++i)
        many += std::string(i > 1 ? "," : "") + R"({"Name":"N)" + std::to_string(i) + R"(","iUnit":2})";
    many += "]";
    ASSERT_EQ(TransferNutritionTableJson(link, many.c_str(), units), 0);
    EXPECT_EQ(sim.scale.memory.nutrition.table[11].name, "N12");
    EXPECT_EQ(units, (NutritionUnits{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
    ASSERT_EQ(TransferNutritionTableJson(link, R"([{"Name":"A long nutrient name","iUnit":1}])", units), 0);
    EXPECT_EQ(sim.scale.memory.nutrition.table[0].name, "A long nutrien") << "cut to 14 bytes";
}

TEST_F(NutritionLink, UnreadableJsonSendsNothing) {
    units.fill(7);
    // Null, empty text, an object in place of the array, elements that are not objects, text that
    // breaks off, and text after the closing bracket.
    const char* bad[] = {nullptr, "", "{\"Name\":\"A\"}", "[1,2]", "[{\"Name\":", "[{}] x"};
    for (const char* text : bad) {
        EXPECT_EQ(TransferNutritionTableJson(link, text, units), -1) << (text ? text : "null");
        EXPECT_EQ(TransferPluNutritionJson(link, text, units), -1) << (text ? text : "null");
    }
    // Every entry read needs all three arrays.
    const char* missing[] = {
        R"([{"LFCode":1,"percent":[],"value":[]}])",
        R"([{"LFCode":1,"isPrint":[],"value":[]}])",
        R"([{"LFCode":1,"isPrint":[],"percent":[],"value":5}])",
        R"([{"LFCode":1,"isPrint":[],"percent":[],"value":[]},{"LFCode":2}])",
    };
    // In the last row the first entry is complete, yet the incomplete second one rejects the whole
    // call.
    for (const char* text : missing) EXPECT_EQ(TransferPluNutritionJson(link, text, units), -1) << text;
    EXPECT_EQ(sim.ReceivedCount(), 0u);
    EXPECT_EQ(units, (NutritionUnits{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}));
}

TEST_F(NutritionLink, JsonPluNutritionFlagsPercentsValues) {
    // Unit 4 has factor 100, so value[0] of 1.25 becomes 125, while the other units stay 0 and
    // leave their values unscaled.
    units[0] = 4;
    const char* text = R"([{"GroupTitle":"Per serving, large","LFCode":4294967295,
        "isPrint":[true, 0, "x", "", 2.5],
        "percent":[12.35, "1.5", 0.29],
        "value":[1.25, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14]}])";
    ASSERT_EQ(TransferPluNutritionJson(link, text, units), 0);
    const auto p = LastPayload();
    EXPECT_EQ(Bytes(p, 0, 4), (std::vector<uint8_t>{0, 0, 0, 0})) << "low 32 bits: -1, stored as 0";
    EXPECT_EQ(Bytes(p, 4, 12), Field("Per serving,", 12));
    const uint16_t printed = 32768;
    // Nonzero numbers and nonempty strings count as print flags, so "x" sets one and "" does not.
    // Index 4 has a flag but no percent and is sent as the bare flag. Indexes past the end of an
    // array read as 0, and the thirteenth value is ignored.
    const std::vector<uint16_t> percent = {
        static_cast<uint16_t>(1235 + printed), 150, static_cast<uint16_t>(29 + printed), 0, printed, 0, 0, 0, 0, 0, 0, 0};
    for (std::size_t k = 0; k < 12; ++k) {
        EXPECT_EQ(static_cast<uint16_t>(p[16 + 2 * k] | p[17 + 2 * k] << 8), percent[k]) << "percent " << k;
        const uint16_t value = k == 0 ? 125 : static_cast<uint16_t>(k + 2);
        EXPECT_EQ(static_cast<uint16_t>(p[40 + 2 * k] | p[41 + 2 * k] << 8), value) << "value " << k;
    }
    for (std::size_t i = 64; i < 256; ++i) EXPECT_EQ(p[i], (i % 64 >= 4 && i % 64 < 16) ? ' ' : 0) << i;
}

TEST_F(NutritionLink, JsonPluNutritionTakesTheFirstFour) {
    std::string text = "[";
    for (int i = 1; i <= 6; ++i) {
        text += std::string(i > 1 ? "," : "") + R"({"LFCode":)" + std::to_string(i) +
                R"(,"GroupTitle":"T","isPrint":[],"percent":[],"value":[]})";
    }
    text += "]";
    ASSERT_EQ(TransferPluNutritionJson(link, text.c_str(), units), 0);
    std::vector<int32_t> codes;
    for (const auto& [code, _] : sim.scale.memory.nutrition.plus) codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<int32_t>{1, 2, 3, 4}));
    // An empty array is valid input: it still sends a frame, with four blank records.
    ASSERT_EQ(TransferPluNutritionJson(link, "[]", units), 0) << "four empty records";
    const auto p = LastPayload();
    for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(p[i], (i % 64 >= 4 && i % 64 < 16) ? ' ' : 0) << i;
}

TEST_F(NutritionLink, ClearMakesOneLongAttemptAndPutsTheRetrySettingsBack) {
    sim.scale.memory.nutrition.plus[5] = {};
    link.RetryInterval = 150;
    link.SetRetryCount(3);
    // Leftover bytes in the link's payload must not reach the scale, since the clear sends 256
    // zeros.
    link.Payload.fill(0x66);
    EXPECT_EQ(ClearPluNutrition(link), 0);
    EXPECT_TRUE(sim.scale.memory.nutrition.plus.empty());
    const auto p = LastPayload();
    EXPECT_EQ(sim.Received().back().Command(), 128);
    for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(link.RetryInterval, 150);
    EXPECT_EQ(link.RetryCount(), 3);

    // A silent scale: one attempt of the clear's own long wait, a failure reported as one, the
    // settings back as they were. On the fake clock: no real wait, the wait read exactly.
    test::FakeLine fake(sim.scale);
    fake.Drive(link);
    sim.scale.ClearReceived();
    sim.scale.faults.silent = true;
    const int64_t start = fake.clock.NowMs();
    EXPECT_EQ(ClearPluNutrition(link), -1);
    // The retry count is still 3 here, so a single frame proves that the clear does not use the
    // caller's setting.
    EXPECT_EQ(sim.ReceivedCount(), 1u);
    EXPECT_EQ(fake.channel.sentAt, std::vector<int64_t>{start});
    EXPECT_EQ(fake.clock.NowMs() - start, PluNutritionClearInterval + fake.clock.paused);
    EXPECT_EQ(link.RetryInterval, 150);
    EXPECT_EQ(link.RetryCount(), 3);
}

}  // namespace
}  // namespace kalto
