// Replies on the serial line that answer another request: the link passes them over and waits on
// for the answer within the same attempt.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "records/sale_upload.hpp"
#include "support/serial_sim.hpp"

namespace kalto {
namespace {

struct Asked {
    uint8_t command;
    uint16_t argument;
    bool operator==(const Asked&) const = default;
};

std::vector<Asked> AskedOf(const std::vector<sim::SerialArrival>& arrivals) {
    std::vector<Asked> asked;
    for (const sim::SerialArrival& a : arrivals) asked.push_back({a.command, a.argument});
    return asked;
}

void PrintTo(const Asked& a, std::ostream* os) { *os << int(a.command) << "/" << a.argument; }

TEST(SerialReplies, AReplayedPacketOfThePreviousBlockIsNoReplyToThisOne) {
    // The answer follows the replayed packet in the same attempt, so every block is asked for
    // once, also when the link may not send anything twice.
    for (const int32_t retries : {2, 0}) {
        SCOPED_TRACE(retries);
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
        link.RetryInterval = 1000;  // the answer comes within microseconds of the replayed packet
        link.SetRetryCount(retries);
        link.OpenChannel(1, "", 0);
        std::vector<int32_t> users;
        const int32_t total = UploadSaleBlocks(link, Settings{}, true,
                                               [&](const SaleRecord(&r)[2], int32_t count, int32_t, int32_t) {
                                                   for (int32_t k = 0; k < count; ++k)
                                                       users.push_back(+r[k].UserID);  // a copy: the record is packed
                                               });
        EXPECT_EQ(total, 6);
        EXPECT_EQ(users, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(AskedOf(sim.server.Arrivals()),
                  (std::vector<Asked>{{14, 128}, {136, 0}, {136, 1}, {136, 2}, {14, 128}, {132, 0}}));
        // Closed once, after the last block (a second closing could drop a sale made in between).
        EXPECT_EQ(sim.scale.memory.sales.closings, 1);
        EXPECT_TRUE(sim.scale.memory.sales.records.empty());
        EXPECT_EQ(sim.scale.Injected().replayed, 2) << "before blocks 1 and 2";
    }
}

}  // namespace
}  // namespace kalto
