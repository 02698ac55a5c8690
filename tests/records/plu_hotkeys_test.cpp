// Hotkey pages to the scale and back into the map the PLU upload reports keys from.
#include <array>

#include "plu_sim_link.hpp"
#include "records/hotkeys.hpp"

namespace kalto {
namespace {

using test::Bytes;
using test::Slice;

// Writes hotkey pages with TransferHotkey and reads them with ReadHotkeyMap, over the link the
// base fixture points at a simulated scale. Writes are judged by the frame and payload the scale
// received, reads by bytes put straight into the scale's memory. The last case joins both: pages
// that were written must come back as pairs of key and PLU.
struct Hotkeys : test::PluSimLink {};

TEST_F(Hotkeys, PageNumberBecomesTheBlockArgument) {
    const std::array<int32_t, 84> plus{};
    struct Case {
        int32_t page;
        uint16_t argument;
    };
    // The argument is page + 1016 cut to 16 bits: 65000 + 1016 = 66016, less 65536, is 480, and
    // -2000 + 1016 = -984 wraps to 64552.
    for (const Case c : {Case{0, 1016}, Case{1, 1017}, Case{2, 1018}, Case{65000, 480}, Case{-1016, 0}, Case{-1017, 65535},
                         Case{-2000, 64552}}) {
        sim.scale.ClearReceived();
        ASSERT_EQ(TransferHotkey(link, plus.data(), c.page), 0) << c.page;
        const auto frames = sim.Received();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].Command(), 2);
        EXPECT_EQ(frames[0].Argument(), c.argument) << c.page;
    }
}

TEST_F(Hotkeys, PageImageHoldsEightyFourPackedNumbersAndAZeroTail) {
    std::array<int32_t, 84> plus{};
    plus[0] = 123456;
    plus[1] = 1234567;  // the top digit does not fit
    plus[2] = -3;       // no PLU
    plus[83] = 7;
    // Without a full overwrite of the page, these old bytes would show up in the empty keys or in
    // the tail.
    link.Payload.fill(0xAA);
    ASSERT_EQ(TransferHotkey(link, plus.data(), 1), 0);
    const auto page = PayloadOf();
    EXPECT_EQ(Slice(page, 0, 9), Bytes({0x12, 0x34, 0x56, 0x23, 0x45, 0x67, 0, 0, 0}));
    EXPECT_EQ(Slice(page, 9, 240), std::vector<uint8_t>(240, 0));
    // Index 83 starts at byte 83 * 3 = 249; the 84 numbers end at byte 252, which leaves four zero
    // bytes.
    EXPECT_EQ(Slice(page, 249, 7), Bytes({0x00, 0x00, 0x07, 0, 0, 0, 0}));
    const auto& kept = sim.scale.memory.plus.HotkeyPage(1);
    EXPECT_EQ(std::vector<uint8_t>(kept.begin(), kept.end()), page) << "the scale keeps page 1";
}

TEST_F(Hotkeys, ReadBackReadsThreePagesInKeyOrder) {
    auto& store = sim.scale.memory.plus;
    // Keys count from 1 across the pages, page * 84 + slot + 1: slot 5 of page 1 is key 90. A
    // slot's third byte holds the last two digits.
    store.HotkeyPage(0)[3 * 4 + 2] = 0x42;                                                        // key 5: PLU 42
    store.HotkeyPage(1)[0] = 0x00, store.HotkeyPage(1)[1] = 0x01, store.HotkeyPage(1)[2] = 0x23;  // key 85: 123
    store.HotkeyPage(1)[3 * 5 + 2] = 0x42;                                                        // key 90: 42 again
    store.HotkeyPage(2).fill(0xFF);                                                               // reads as no PLUs
    HotkeyMap map;
    ASSERT_TRUE(ReadHotkeyMap(link, map));
    EXPECT_EQ(map.Lines(), (std::vector<std::string>{"42=5", "123=85", "42=90"}));
    EXPECT_EQ(map.Lookup(42), 5) << "first key wins";
    EXPECT_EQ(map.Lookup(123), 85);
    EXPECT_EQ(map.Lookup(43), 0);
    const auto frames = sim.Received();
    ASSERT_EQ(frames.size(), 3u);
    for (std::size_t p = 0; p < 3; ++p) {
        EXPECT_EQ(frames[p].Command(), 14);
        EXPECT_EQ(frames[p].Argument(), 3);
        const auto payload = PayloadOf(p);
        // Page p is block 1016 + p, low byte first, so page 0 (0x03F8) goes out as F8 03.
        EXPECT_EQ(Slice(payload, 0, 3), Bytes({static_cast<int>(0xF8 + p), 0x03, 0x00})) << p;
        EXPECT_EQ(Slice(payload, 3, 253), std::vector<uint8_t>(253, 0)) << p;
    }
}

TEST_F(Hotkeys, FailedPageStopsTheReadAndKeepsEarlierPages) {
    sim.scale.memory.plus.HotkeyPage(0)[2] = 0x09;  // key 1: PLU 9
    sim.scale.memory.plus.HotkeyPage(2)[2] = 0x08;
    sim.scale.On(14, 3, [](sim::ScaleSim&, const sim::Request& r) -> std::optional<sim::Reply> {
        if (r.payload[0] == 0xF9 && r.payload[1] == 0x03) return sim::Reply::Refusal();
        return std::nullopt;
    });
    HotkeyMap map;
    EXPECT_FALSE(ReadHotkeyMap(link, map));
    EXPECT_EQ(map.Lines(), std::vector<std::string>{"9=1"});
    // Two frames also mean that the refused page was not sent again, although the link has one
    // retry.
    EXPECT_EQ(sim.ReceivedCount(), 2u) << "page 2 is not asked for";
}

TEST_F(Hotkeys, WrittenPagesReadBack) {
    std::array<int32_t, 84> plus{};
    for (std::size_t k = 0; k < plus.size(); ++k) plus[k] = static_cast<int32_t>(k % 3 == 0 ? 0 : 1000 + k);
    ASSERT_EQ(TransferHotkey(link, plus.data(), 2), 0);
    HotkeyMap map;
    ASSERT_TRUE(ReadHotkeyMap(link, map));
    ASSERT_EQ(map.Entries().size(), 56u);
    // Page 2 starts at key 2 * 84 + 1 = 169, so key 170 is index 1 with PLU 1001. The 28 indexes
    // divisible by 3 hold 0 and give no entry.
    for (const auto& e : map.Entries()) EXPECT_EQ(e.plu, 1000 + (e.key - 169)) << e.key;
}

}  // namespace
}  // namespace kalto
