// The simulated scale's PLU memory model.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "sim/plu_store.hpp"

namespace kalto::sim {
namespace {

using Block = PluStore::Block;

// A cluster payload whose records carry the given PLU numbers (below 100) and name bytes.
Block Cluster(std::initializer_list<int> numbers, uint8_t nameByte = 'A') {
    // Records left unfilled stay zero, so they carry PLU 0 and the store drops them. A block has
    // room for four records.
    Block b{};
    std::size_t i = 0;
    for (int n : numbers) {
        b[64 * i] = nameByte;
        // The number is packed decimal, one digit to each half byte: 12 becomes 0x12. Offset 38 is
        // the last of its three bytes.
        b[64 * i + 38] = static_cast<uint8_t>((n / 10) << 4 | (n % 10));
        ++i;
    }
    return b;
}

TEST(PluStore, KeepsArrivalOrderReplacesInPlaceAndDropsPluZero) {
    PluStore store;
    ASSERT_TRUE(store.Write(Cluster({3, 0, 1, 0})));
    // The first cluster leaves 3, 1; this one appends 2 and overwrites 3, which gives 3, 1, 2.
    ASSERT_TRUE(store.Write(Cluster({2, 3}, 'B')));
    ASSERT_EQ(store.Records().size(), 3u);
    EXPECT_EQ(store.Records()[0][38], 0x03);
    EXPECT_EQ(store.Records()[0][0], 'B') << "PLU 3 replaced where it was";
    EXPECT_EQ(store.Records()[1][38], 0x01);
    EXPECT_EQ(store.Records()[2][38], 0x02);
    const Block block0 = store.ReadBlock(0);
    EXPECT_EQ(block0[0], 'B');
    EXPECT_EQ(block0[192], 0xFF) << "slot 3 is past the records";
    EXPECT_EQ(store.ReadBlock(1)[0], 0xFF) << "end mark";
    EXPECT_EQ(store.ReadBlock(-1)[0], 0xFF);
}

TEST(PluStore, AFullMemoryRefusesAClusterWhole) {
    PluStore store;
    // Append takes records with PLU 0, which Write would drop, so blank ones can fill the memory
    // up to one free place.
    for (std::size_t i = 0; i + 1 < PluStore::Capacity; ++i) store.Append(PluStore::WireRecord{});
    // Two new PLUs need two places; PLU 1 must not be stored alone.
    EXPECT_FALSE(store.Write(Cluster({1, 2})));
    EXPECT_EQ(store.Records().size(), PluStore::Capacity - 1);
    EXPECT_TRUE(store.Write(Cluster({1, 1}))) << "one PLU twice in a cluster takes one place";
    EXPECT_EQ(store.Records().size(), PluStore::Capacity);
    EXPECT_TRUE(store.Write(Cluster({1}, 'C'))) << "a replacement needs no room";
    // Block 5119, slot 3 is record 5119 * 4 + 3 = 20479, the last place.
    EXPECT_EQ(store.ReadBlock(5119)[192], 'C');
}

TEST(PluStore, LoadsDemoMemoryFromJson) {
    const std::string path = testing::TempDir() + "plu_store_demo.json";
    {
        // The inner scope closes the file, so its text is on disk before the store loads it.
        std::ofstream file(path, std::ios::binary);
        file << R"([{"LFCode": 12, "Name": "APPLE", "Code": "123", "UnitPrice": 1250, "WeightUnit": 4, "Deptment": 3,
                     "Tare": 500, "HotKey": 86}, {"LFCode": 13, "Name": "PEAR"}])";
    }
    PluStore store;
    EXPECT_FALSE(store.LoadJson(path).has_value());
    ASSERT_EQ(store.Records().size(), 2u);
    const auto& r = store.Records()[0];
    EXPECT_EQ(std::string(r.begin(), r.begin() + 6), "APPLE ");
    // From offset 36: PLU number 12 in three bytes, department 3 at 41, price 1250 in the four
    // bytes from 43, then unit 4.
    const uint8_t fields[] = {0x00, 0x00, 0x12, 0, 0, 0x03, 0, 0x00, 0x00, 0x12, 0x50, 0x04};
    EXPECT_TRUE(std::equal(std::begin(fields), std::end(fields), r.begin() + 36));
    // Tare 500 is 00 05 00 at the front, and code 123 ends the record as 01 23.
    EXPECT_EQ((std::vector<uint8_t>(r.begin() + 56, r.end())), (std::vector<uint8_t>{0x00, 0x05, 0x00, 0, 0, 0, 0x01, 0x23}));
    // Each key takes three bytes, so position 1 covers bytes 3 to 5 and the low digits of PLU 12
    // are in byte 5.
    EXPECT_EQ(store.HotkeyPage(1)[5], 0x12) << "key 86 is page 1, position 1";
    std::remove(path.c_str());
    EXPECT_TRUE(store.LoadJson(path).has_value()) << "a missing file is an error";
}

}  // namespace
}  // namespace kalto::sim
