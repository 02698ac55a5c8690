// Reading chosen blocks of the scale's item memory: only those frames go out, each item comes
// with its place, and bad block lists are refused before anything is sent.
#include <nlohmann/json.hpp>

#include <string>

#include "handle_support.hpp"

namespace kalto {
namespace {

using test::Collected;
using test::LastMessage;
using test::OpenScale;

using HandleItemBlocks = OpenScale;

// Items 1 to `count`, priced 1, 2, ...
std::string Items(int count) {
    nlohmann::json items = nlohmann::json::array();
    for (int i = 1; i <= count; ++i)
        items.push_back({{"LFCode", i}, {"Name", "Item " + std::to_string(i)}, {"UnitPrice", i}});
    return items.dump();
}

TEST_F(HandleItemBlocks, OnlyTheListedBlocksAreReadAndEachItemComesWithItsPlace) {
    ASSERT_EQ(kaltoScaleItemsPush(scale, Items(10).c_str()), 10) << LastMessage(scale);
    ASSERT_EQ(kaltoScaleHotkeysPush(scale, R"([{"Key":3,"PLU":6}])"), 1) << LastMessage(scale);
    const std::size_t before = sim.ReceivedCount();
    // Block 2 holds places 8 and 9, block 1 places 4 to 7, block 7 is past the last item.
    const int32_t blocks[] = {2, 1, 7};
    Collected got;
    ASSERT_EQ(kaltoScaleItemsPullBlocks(scale, blocks, 3, &Collected::Take, &got), 6) << LastMessage(scale);
    EXPECT_EQ(got.indexes, (std::vector<int32_t>{8, 9, 4, 5, 6, 7}));
    EXPECT_EQ(got.totals, std::vector<int32_t>(6, -1));
    for (std::size_t i = 0; i < got.json.size(); ++i) {
        const auto item = nlohmann::json::parse(got.json[i]);
        EXPECT_EQ(item["LFCode"], got.indexes[i] + 1) << got.json[i];
        EXPECT_EQ(item["UnitPrice"].get<double>(), got.indexes[i] + 1.0) << got.json[i];
        EXPECT_EQ(item["HotKey"], 0) << "the hotkey pages are not read: " << got.json[i];
    }
    // One block read a block: no hotkey pages, nothing else.
    const auto frames = sim.Received();
    ASSERT_EQ(frames.size() - before, 3u);
    for (std::size_t i = before; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].Command(), 14);
        EXPECT_EQ(frames[i].bytes[3] | (frames[i].bytes[4] << 8), blocks[i - before]);
    }
    EXPECT_EQ(kaltoScaleRecordsWritten(scale), 6);
    EXPECT_EQ(kaltoScaleItemsPullBlocks(scale, nullptr, 0, nullptr, nullptr), 0) << "no blocks: nothing read";
}

TEST_F(HandleItemBlocks, ABadBlockListIsRefusedAndNothingIsSent) {
    const int32_t negative[] = {0, -1};
    const int32_t pastMemory[] = {5120};
    const struct {
        const int32_t* blocks;
        int32_t count;
        const char* inMessage;
    } cases[] = {
        {negative, 2, "block -1 (entry 1) is not 0 to 5119"},
        {pastMemory, 1, "block 5120 (entry 0) is not 0 to 5119"},
        {nullptr, 2, "with no blocks"},
        {negative, -1, "count -1 is not 0 to 5120"},
    };
    for (const auto& c : cases) {
        const std::size_t before = sim.ReceivedCount();
        EXPECT_EQ(kaltoScaleItemsPullBlocks(scale, c.blocks, c.count, nullptr, nullptr), KALTO_ERR_BAD_ARGUMENT)
            << c.inMessage;
        EXPECT_NE(LastMessage(scale).find(c.inMessage), std::string::npos) << LastMessage(scale);
        EXPECT_EQ(sim.ReceivedCount(), before) << c.inMessage;
    }
}

}  // namespace
}  // namespace kalto
