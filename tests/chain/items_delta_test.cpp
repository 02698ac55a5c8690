// The delta of an item list and the sample of the scale's memory read back before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tools/chain/items_delta.hpp"

namespace kalto::chain {
namespace {

// Checks the planning of a partial push of an item list and the sample read back from the scale.
// PlanDelta compares the verified list with the desired one and gives the items to write and the
// resulting list, or the reason why a delta is not possible. SampleBlocks picks four-place blocks
// from the plan's changed places, the list size and a random generator; SampleDifference compares
// what was read from such blocks with the verified list. In the lists made here, the item at
// zero-based place i has LFCode and price i + 1.
nlohmann::json List(int count) {
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
        items.push_back({{"LFCode", 1 + i}, {"Name", "I" + std::to_string(i)}, {"UnitPrice", 1 + i}});
    return items;
}

TEST(ItemsDelta, ChangedItemsStayInTheirPlacesNewOnesFollowTheLastAndRemovalsNeedAFullPush) {
    const nlohmann::json verified = List(10);
    nlohmann::json desired = verified;
    // Place 2 holds LFCode 3, and place 8 below holds LFCode 9. With the appended item that makes
    // three items to write, the new one last, at index 2.
    desired[2]["UnitPrice"] = 99;
    desired[8]["Name"] = "Other";
    desired.push_back({{"LFCode", 500}, {"Name", "New"}, {"UnitPrice", 5}});
    const DeltaPlan plan = PlanDelta(verified, desired);
    ASSERT_TRUE(plan.possible) << plan.whyNot;
    EXPECT_EQ(plan.changed, 2u);
    EXPECT_EQ(plan.added, 1u);
    EXPECT_EQ(plan.changedPlaces, (std::vector<std::size_t>{2, 8}));
    ASSERT_EQ(plan.write.size(), 3u);
    EXPECT_EQ(plan.write[2]["LFCode"], 500);
    ASSERT_EQ(plan.after.size(), 11u);
    EXPECT_EQ(plan.after[2]["UnitPrice"], 99);
    EXPECT_EQ(plan.after[10]["LFCode"], 500);

    // The order of the list alone changes nothing: items keep their places.
    nlohmann::json shuffled = verified;
    std::reverse(shuffled.begin(), shuffled.end());
    // Items are matched by LFCode, not by index: each item of the reversed list equals its
    // verified counterpart, so nothing is written and the resulting list keeps the verified order.
    const DeltaPlan same = PlanDelta(verified, shuffled);
    EXPECT_TRUE(same.possible);
    EXPECT_TRUE(same.write.empty());
    EXPECT_EQ(same.after, verified);

    struct Case {
        const char* what;
        nlohmann::json desired;
        const char* why;
    };
    nlohmann::json removed = verified;
    removed.erase(removed.begin() + 4);
    nlohmann::json twice = verified;
    twice.push_back(verified[0]);
    nlohmann::json unnumbered = verified;
    unnumbered.push_back({{"Name", "X"}});
    for (const auto& c : std::vector<Case>{{"an item removed", removed, "1 items left the list"},
                                           {"an item twice", twice, "one twice"},
                                           {"an item without a number", unnumbered, "without a number"}}) {
        const DeltaPlan p = PlanDelta(verified, c.desired);
        EXPECT_FALSE(p.possible) << c.what;
        EXPECT_NE(p.whyNot.find(c.why), std::string::npos) << c.what << ": " << p.whyNot;
    }
}

TEST(ItemsDelta, TheSampleHoldsTheEndsSomeRewrittenBlocksAndRandomOnesWithinItsSize) {
    struct Case {
        std::size_t listSize;
        std::vector<std::size_t> changedPlaces;
        std::size_t total;
        std::set<int32_t> mustHold;
    };
    // Place p lies in block p / 4, rounded down. In the list of 60, place 21 gives block 5, the
    // last items fill block 14, and block 15 is the first one past the list, where an added item
    // would show.
    const std::vector<Case> cases = {
        {20480, {0, 4000, 8000, 12000, 16000, 20000, 20479}, 16, {0, 5119}},  // full: no block past the memory
        {60, {21}, 16, {0, 5, 14, 15}},
        {8, {}, 16, {0, 1, 2}},  // a full last block: the one after it too
        {0, {}, 16, {0}},
    };
    std::mt19937 random(7);
    for (const auto& c : cases) {
        DeltaPlan plan;
        plan.changedPlaces = c.changedPlaces;
        const auto blocks = SampleBlocks(plan, c.listSize, c.total, random);
        const std::set<int32_t> chosen(blocks.begin(), blocks.end());
        EXPECT_EQ(chosen.size(), blocks.size()) << "a block twice, list of " << c.listSize;
        EXPECT_TRUE(std::is_sorted(blocks.begin(), blocks.end()));
        EXPECT_LE(blocks.size(), c.total);
        for (const int32_t b : c.mustHold) EXPECT_TRUE(chosen.count(b)) << "block " << b << ", list of " << c.listSize;
        // For 60 items this gives block 15. For 20480 the division gives 5120, one more than the
        // last block of the memory, hence the cap.
        const int32_t past = std::min<int32_t>(static_cast<int32_t>(c.listSize / 4), 5119);
        for (const int32_t b : blocks) EXPECT_LE(b, past) << "list of " << c.listSize;
        // A long list fills the sample; a quarter of it goes to the rewritten blocks.
        if (c.listSize >= 4 * c.total) {
            // Only the list of 20480 gets here, since 60 is below 4 * 16. Its seven changed places
            // lie in seven different blocks, of which min(16 / 4, 7) = 4 must be chosen; blocks 0
            // and 5119, held as the ends, count towards them.
            EXPECT_EQ(blocks.size(), c.total);
            std::size_t rewritten = 0;
            for (const auto p : c.changedPlaces) rewritten += chosen.count(static_cast<int32_t>(p / 4));
            EXPECT_GE(rewritten, std::min<std::size_t>(c.total / 4, c.changedPlaces.size()));
        }
    }
    // Two pushes draw different random blocks.
    DeltaPlan plan;
    // The plan is empty and both calls share one generator, so only its advancing state can make
    // the samples differ.
    EXPECT_NE(SampleBlocks(plan, 20480, 16, random), SampleBlocks(plan, 20480, 16, random));
}

TEST(ItemsDelta, TheSampleDiffersOnAnEditAMissingItemOrOneAddedPastTheListButNotOnTheHotKey) {
    const nlohmann::json verified = List(6);  // blocks 0 (places 0-3) and 1 (places 4, 5)
    std::map<int32_t, nlohmann::json> asVerified;
    for (int32_t p = 0; p < 6; ++p) {
        // The map is keyed by zero-based place, while the messages count places from 1: key 5 is
        // reported as place 6, in block 5 / 4 = 1.
        asVerified[p] = verified[static_cast<std::size_t>(p)];
        asVerified[p]["HotKey"] = 0;  // a block read does not give it
        asVerified[p]["Code"] = "";   // fields the list does not give are not compared
    }
    nlohmann::json withKey = verified;
    withKey[0]["HotKey"] = 12;
    EXPECT_EQ(SampleDifference(withKey, {0, 1}, asVerified), "");
    struct Case {
        const char* what;
        std::function<void(std::map<int32_t, nlohmann::json>&)> change;
        const char* found;
    };
    const std::vector<Case> cases = {
        {"a price edited", [](auto& read) { read[5]["UnitPrice"] = 7.5; }, "place 6 (block 1): item 6: UnitPrice is 7.5"},
        {"an item gone", [](auto& read) { read.erase(1); }, "place 2 (block 0): item 2 is missing on the scale"},
        {"another item in a place", [](auto& read) { read[3]["LFCode"] = 77; },
         "place 4 (block 0): item 4: missing on the scale"},
        {"an item added after the list",
         [](auto& read) {
             // Key 6 is past the six verified items but still inside block 1, which covers places
             // 4 to 7.
             read[6] = {{"LFCode", 900}};
         },
         "place 7 (block 1) holds item 900, past the 6 items verified"},
    };
    for (const auto& c : cases) {
        auto read = asVerified;
        c.change(read);
        EXPECT_NE(SampleDifference(verified, {0, 1}, read).find(c.found), std::string::npos)
            << c.what << ": " << SampleDifference(verified, {0, 1}, read);
    }
    // A block not read is not judged.
    auto read = asVerified;
    // The same edit as in the first case, but it lies in block 1 and only block 0 is passed. The
    // block list decides what is compared, even when the map holds more.
    read[5]["UnitPrice"] = 7.5;
    EXPECT_EQ(SampleDifference(verified, {0}, read), "");
}

}  // namespace
}  // namespace kalto::chain
