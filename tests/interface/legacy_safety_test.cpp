// The exported API from two threads, and connects and disconnects made from inside a running
// call: serialised, and a call whose link was replaced or let go ends with -1, nothing further
// sent on the old link or the new one.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "kaltodrv.h"
#include "support/sim_fixture.hpp"

namespace kalto {
namespace {

// Drives the exported C API, whose calls name no link and so share one, against simulated scales.
// One test polls the weight on one thread while another pushes and pulls items. The rest hand a
// pull a callback that connects or disconnects on its first record, then compare the frames each
// scale received with the pull's result. Each test connects first and clears or counts frames from
// a known point, so an extra frame shows as a wrong count.
constexpr const char* NoSettings = "/nonexistent/kalto.ini";

// Codes 1 to 12 fill three blocks of four exactly, so a full pull answers 12 with no unused slots
// in the count.
std::string TwelveItems() {
    std::string json = "[";
    for (int i = 1; i <= 12; ++i) {
        json += (i > 1 ? "," : "") + std::string(R"({"LFCode":)") + std::to_string(i) + R"(,"Name":"item","UnitPrice":100})";
    }
    return json + "]";
}

// TearDown runs before the member scale is destroyed, so the disconnect still finds it answering.
// A scale local to a test body is gone by then, so such a test must disconnect by itself.
struct LegacySafety : testing::Test {
    test::SimScale a;
    void TearDown() override { kaltoDisConnectEx(""); }
};

TEST_F(LegacySafety, AWeightPollAndItemTransfersFromTwoThreadsAllCompleteHonestly) {
    ASSERT_EQ(kaltoConnectEx(0, NoSettings, a.Target().c_str()), 0);
    a.scale.memory.weight.SetWeight(2.5);
    const std::string items = TwelveItems();
    constexpr int Rounds = 15;
    std::atomic<int> weightsRight{0};
    std::atomic<int> pushesRight{0};
    std::atomic<int> pullsRight{0};
    std::thread poller([&] {
        for (int i = 0; i < 4 * Rounds; ++i) {
            // Reset on every pass, so a value left from an earlier poll can't count as a right
            // answer. 2.5 is exact in binary, which makes the plain comparison below valid.
            double w = 0;
            if (kaltoGetPluWeight(&w) == 0 && w == 2.5) ++weightsRight;
        }
    });
    std::thread transfers([&] {
        for (int i = 0; i < Rounds; ++i) {
            if (kaltoTransferPLUByJson(items.c_str()) == 0) ++pushesRight;
            if (kaltoUploadPluData(nullptr) == 12) ++pullsRight;
        }
    });
    poller.join();
    transfers.join();
    EXPECT_EQ(weightsRight.load(), 4 * Rounds);
    EXPECT_EQ(pushesRight.load(), Rounds);
    EXPECT_EQ(pullsRight.load(), Rounds) << "every pull read all its blocks: no exchange of the other thread in between";
}

// A callback that connects to another scale, or disconnects, on its first record.
struct Reentry {
    // Static because the callback's signature has no context argument. Each test sets the target,
    // the choice and the call count before its pull.
    static inline std::string otherTarget;
    static inline bool disconnect = false;
    static inline int calls = 0;
    static inline int32_t reentryResult = 99;
    static int32_t KALTO_CALL OnRecord(const void*, int32_t, int32_t) {
        // The disconnect names the scale as hosts do (the address stays the link's).
        if (++calls == 1) {
            reentryResult = disconnect ? kaltoDisConnectEx(otherTarget.c_str())
                                       : kaltoConnectEx(0, NoSettings, otherTarget.c_str());
        }
        return 0;
    }
};

TEST_F(LegacySafety, AConnectFromAPullCallbackEndsThePullAndSendsNothingMore) {
    test::SimScale b;
    ASSERT_EQ(kaltoConnectEx(0, NoSettings, a.Target().c_str()), 0);
    // Both scales get the twelve items, so the closing pull from the second can also answer 12.
    // The last connect goes back to the first scale.
    ASSERT_EQ(kaltoTransferPLUByJson(TwelveItems().c_str()), 0);
    ASSERT_EQ(kaltoConnectEx(0, NoSettings, b.Target().c_str()), 0);
    ASSERT_EQ(kaltoTransferPLUByJson(TwelveItems().c_str()), 0);
    ASSERT_EQ(kaltoConnectEx(0, NoSettings, a.Target().c_str()), 0);
    a.scale.ClearReceived();
    b.scale.ClearReceived();
    Reentry::otherTarget = b.Target();
    Reentry::disconnect = false;
    Reentry::calls = 0;
    EXPECT_EQ(kaltoUploadPluData(&Reentry::OnRecord), -1);
    EXPECT_EQ(Reentry::reentryResult, 0) << "the connect itself succeeds";
    EXPECT_LE(Reentry::calls, 4) << "only the PLUs of the block already read";
    EXPECT_EQ(a.ReceivedCount(), 3u + 1u) << "hotkey pages and the first block, nothing after the callback";
    ASSERT_EQ(b.ReceivedCount(), 1u) << "the new link carries only its login";
    EXPECT_EQ(b.Received()[0].Argument(), 1);
    EXPECT_EQ(kaltoUploadPluData(nullptr), 12) << "the new connection works";
    // One login, three hotkey pages, then four block reads: three with items and one more after
    // them.
    EXPECT_EQ(b.ReceivedCount(), 1u + 3u + 4u);
    EXPECT_EQ(kaltoDisConnectEx(""), 0) << "while scale B still answers";
}

TEST_F(LegacySafety, ADisconnectFromAPullCallbackEndsThePull) {
    ASSERT_EQ(kaltoConnectEx(0, NoSettings, a.Target().c_str()), 0);
    ASSERT_EQ(kaltoTransferPLUByJson(TwelveItems().c_str()), 0);
    a.scale.ClearReceived();
    Reentry::otherTarget = a.Target();
    Reentry::disconnect = true;
    Reentry::calls = 0;
    EXPECT_EQ(kaltoUploadPluData(&Reentry::OnRecord), -1);
    EXPECT_EQ(Reentry::reentryResult, 0);
    // Unlike a connect to another scale, which sends the old one nothing, a disconnect adds two
    // frames: 3 + 1 + 2 = 6.
    EXPECT_EQ(a.ReceivedCount(), 3u + 1u + 2u) << "pages, the first block, the disconnect's check and logout";
    EXPECT_EQ(a.Received().back().Argument(), 2);
    EXPECT_EQ(kaltoClearPLUData(), -1) << "no link afterwards";
}

TEST_F(LegacySafety, AConnectFromASalesCallbackNeverClosesEitherScale) {
    test::SimScale b;
    for (test::SimScale* s : {&a, &b}) {
        // Held for one pass only, so it is released before the connect.
        auto lock = s->scale.Lock();
        for (int i = 0; i < 4; ++i) {
            sim::SimSale sale;
            sale.pluCode = i + 1;
            s->scale.memory.sales.Add(sale);
        }
    }
    ASSERT_EQ(kaltoConnectEx(0, NoSettings, a.Target().c_str()), 0);
    Reentry::otherTarget = b.Target();
    Reentry::disconnect = false;
    Reentry::calls = 0;
    // The 1 asks for a closing after the pull. Four sales make two blocks, and the callback
    // changes the link during the first.
    EXPECT_EQ(kaltoUploadSaleDataEx(1, &Reentry::OnRecord), -1);
    EXPECT_EQ(a.scale.memory.sales.closings, 0);
    EXPECT_EQ(b.scale.memory.sales.closings, 0);
    EXPECT_EQ(b.ReceivedCount(), 1u);
    EXPECT_EQ(kaltoDisConnectEx(""), 0) << "while scale B still answers";
}

}  // namespace
}  // namespace kalto
