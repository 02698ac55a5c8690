// A sales pull with closing on a handle: it closes only with proof that every sale the scale
// holds reached the host, and takes no answer of an earlier exchange for this one's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handle_support.hpp"
#include "sim/sales_store.hpp"

namespace kalto {
namespace {

using test::Collected;
using test::LastMessage;

sim::SimSale Sale(int32_t user) {
    sim::SimSale s;
    s.userId = user;
    s.name = "SALE " + std::to_string(user);
    return s;
}

void RingUp(sim::ScaleSim& scale, std::initializer_list<int32_t> users) {
    auto hold = scale.Lock();
    for (const int32_t u : users) scale.memory.sales.Add(Sale(u));
}

std::vector<int32_t> Users(const Collected& c) {
    std::vector<int32_t> users;
    for (const std::string& json : c.json) {
        const std::size_t at = json.find("\"UserID\":");
        users.push_back(at == std::string::npos ? -1 : std::stoi(json.substr(at + 9)));
    }
    return users;
}

struct HandleSalesPull : test::OpenScale {
    std::size_t HeldOnScale() {
        auto hold = sim.scale.Lock();
        return sim.scale.memory.sales.records.size();
    }
    int32_t Closings() {
        auto hold = sim.scale.Lock();
        return sim.scale.memory.sales.closings;
    }
};

TEST_F(HandleSalesPull, ClosingWithoutACallbackIsRefusedBeforeAnythingIsSent) {
    RingUp(sim.scale, {1, 2, 3, 4, 5});
    EXPECT_EQ(kaltoScaleSalesPull(scale, 1, nullptr, nullptr), KALTO_ERR_BAD_ARGUMENT);
    EXPECT_NE(LastMessage(scale).find("no callback"), std::string::npos) << LastMessage(scale);
    EXPECT_EQ(sim.scale.ReceivedCount(), 0u);
    EXPECT_EQ(HeldOnScale(), 5u);
    EXPECT_EQ(kaltoScaleSalesPull(scale, 0, nullptr, nullptr), 5) << "without closing a null callback only counts";
}

// The host's callback runs between two exchanges: a sale rung up there is one rung up during the
// pull. Odd count: it lands in the last block's unused slot. Even count: only the count read
// again before the closing shows it.
TEST_F(HandleSalesPull, ASaleRungUpDuringThePullKeepsEverySaleOnTheScale) {
    struct Case {
        const char* what;
        int32_t held;
        int32_t ringUpAfter;  // records delivered
    };
    const Case cases[] = {
        {"odd count, the new sale in the last block's second slot", 3, 1},
        {"even count, the new sale behind the last block", 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            auto hold = sim.scale.Lock();
            sim.scale.memory.sales.records.clear();
        }
        for (int32_t u = 1; u <= c.held; ++u) RingUp(sim.scale, {u});
        struct Cashier {
            Collected seen;
            sim::ScaleSim* scale;
            int32_t after;
            static int32_t KALTO_CALL Take(void* user, const char* json, int32_t index, int32_t total) {
                auto* self = static_cast<Cashier*>(user);
                Collected::Take(&self->seen, json, index, total);
                if (static_cast<int32_t>(self->seen.json.size()) == self->after) RingUp(*self->scale, {99});
                return 0;
            }
        } cashier{{}, &sim.scale, c.ringUpAfter};
        const int32_t closingsBefore = Closings();
        EXPECT_EQ(kaltoScaleSalesPull(scale, 1, &Cashier::Take, &cashier), KALTO_ERR_NOT_CLOSED);
        EXPECT_NE(LastMessage(scale).find(std::to_string(c.held) + " sales delivered"), std::string::npos)
            << LastMessage(scale);
        EXPECT_EQ(static_cast<int32_t>(cashier.seen.json.size()), c.held) << "every sale counted was delivered";
        EXPECT_EQ(Closings(), closingsBefore) << "no closing went out";
        EXPECT_EQ(HeldOnScale(), static_cast<std::size_t>(c.held + 1)) << "the new sale is still on the scale";
        Collected next;
        EXPECT_EQ(kaltoScaleSalesPull(scale, 1, &Collected::Take, &next), c.held + 1) << LastMessage(scale);
        ASSERT_FALSE(next.json.empty());
        EXPECT_EQ(Users(next).back(), 99);
        EXPECT_EQ(HeldOnScale(), 0u);
    }
}

// An empty scale has nothing to drop: a closing could only drop a sale rung up after the count.
TEST_F(HandleSalesPull, AScaleThatCountedNoSalesGetsNoClosing) {
    Collected none;
    EXPECT_EQ(kaltoScaleSalesPull(scale, 1, &Collected::Take, &none), 0) << LastMessage(scale);
    EXPECT_TRUE(none.json.empty());
    EXPECT_EQ(Closings(), 0);
    EXPECT_EQ(sim.scale.ReceivedCount(), 1u) << "the count request alone";
    // With sales it closes as ever.
    RingUp(sim.scale, {1});
    Collected one;
    EXPECT_EQ(kaltoScaleSalesPull(scale, 1, &Collected::Take, &one), 1) << LastMessage(scale);
    EXPECT_EQ(Closings(), 1);
    EXPECT_EQ(HeldOnScale(), 0u);
}

TEST_F(HandleSalesPull, AnEarlierPullsBlockAnswerArrivingLateIsNotThisPullsBlock) {
    RingUp(sim.scale, {1, 2});
    Collected first;
    ASSERT_EQ(kaltoScaleSalesPull(scale, 1, &Collected::Take, &first), 2) << LastMessage(scale);
    RingUp(sim.scale, {3, 4});
    {
        // Ahead of the new block 0 answer, the network brings the old one again, to the port
        // that asked for it then.
        auto hold = sim.scale.Lock();
        sim.scale.faults.replayStale = true;
        sim.scale.faults.staleReplayed = sim::ReplyWindow{0, -1, 136};
    }
    Collected second;
    EXPECT_EQ(kaltoScaleSalesPull(scale, 1, &Collected::Take, &second), 2) << LastMessage(scale);
    EXPECT_EQ(sim.scale.Injected().staleReplayed, 1);
    EXPECT_EQ(Users(second), (std::vector<int32_t>{3, 4})) << "not the first pull's sales again";
    EXPECT_EQ(HeldOnScale(), 0u);
}

TEST_F(HandleSalesPull, ALateCopyOfAnAcknowledgementIsNoAnswerToTheNextFrame) {
    // Eight items are two frames; the scale acknowledges the first only, and the network brings
    // that acknowledgement again 50 ms later, while the second frame waits for its answer.
    int32_t frames = 0;
    sim.scale.On(11, sim::AnyArgument, [&frames](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> {
        return ++frames == 1 ? sim::Reply::Acknowledge() : sim::Reply{};
    });
    {
        auto hold = sim.scale.Lock();
        sim.scale.faults.duplicateAfterMs = 50;
    }
    std::string items = "[";
    for (int i = 1; i <= 8; ++i)
        items += std::string(i > 1 ? "," : "") + R"({"LFCode":)" + std::to_string(i) + R"(,"Name":"I"})";
    items += "]";
    EXPECT_EQ(kaltoScaleItemsPush(scale, items.c_str()), KALTO_ERR_NO_ANSWER) << LastMessage(scale);
    EXPECT_GE(sim.scale.Injected().duplicated, 1);
}

}  // namespace
}  // namespace kalto
