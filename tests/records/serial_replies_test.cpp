// Replies on the serial line that answer another request: the link sends the request again.
#include <gtest/gtest.h>

#include <vector>

#include "records/sale_upload.hpp"
#include "support/serial_sim.hpp"

namespace kalto {
namespace {

TEST(SerialReplies, AReplayedPacketOfThePreviousBlockIsNoReplyToThisOne) {
    test::SerialSimScale sim;
    for (int i = 1; i <= 6; ++i) {
        sim::SimSale sale;
        sale.userId = i;
        sim.scale.memory.sales.Add(sale);
    }
    sim.scale.faults.replayPrevious = true;
    sim.scale.faults.replayed = sim::ReplyWindow{1, -1, 136};
    TCorvoComm link;
    link.Mode = tmCOM;
    link.CommName = sim.Port();
    link.RetryInterval = 1000;
    link.SetRetryCount(2);
    link.OpenChannel(1, "", 0);
    std::vector<int32_t> users;
    const int32_t total = UploadSaleBlocks(link, Settings{}, true,
                                           [&](const SaleRecord (&r)[2], int32_t count, int32_t, int32_t) {
                                               for (int32_t k = 0; k < count; ++k) users.push_back(+r[k].UserID);  // a copy: the record is packed
                                           });
    EXPECT_EQ(total, 6);
    EXPECT_EQ(users, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    // Closed once, after the last block: a late packet of the last block's second attempt that
    // arrives while the closing waits for its acknowledgement is passed over, never a reason to
    // close again (a second closing could drop a sale made in between).
    EXPECT_EQ(sim.scale.memory.sales.closings, 1);
    EXPECT_TRUE(sim.scale.memory.sales.records.empty());
    EXPECT_GE(sim.scale.Injected().replayed, 2);
}

}  // namespace
}  // namespace kalto
