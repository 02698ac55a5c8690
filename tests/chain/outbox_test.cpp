// The sales outbox: batch ids that are never given twice, what survives a reopen, and how a held
// batch is settled by the scale's next pull.
#include <gtest/gtest.h>

#include "chain_support/outbox_lock.hpp"
#include "chain_support/test_broker.hpp"
#include "tools/chain/chain_error.hpp"
#include "tools/chain/job.hpp"
#include "tools/chain/outbox.hpp"

#include <nlohmann/json.hpp>

namespace kalto::chain {
namespace {

std::vector<std::string> Sales(std::initializer_list<int> codes) {
    std::vector<std::string> out;
    for (int c : codes) {
        nlohmann::json sale;
        sale["LFCode"] = c;
        sale["TotalPrice"] = c / 100.0;
        out.push_back(sale.dump());
    }
    return out;
}

// A batch id without the outbox's own id: S1/deli1/outbox-2 as S1/deli1/2.
std::string Short(const Outbox& o, std::string id) {
    const auto at = id.find(o.Id() + "-");
    if (at != std::string::npos) id.erase(at, o.Id().size() + 1);
    return id;
}

std::vector<std::string> Ids(const Outbox& o, const std::vector<SalesBatch>& batches) {
    std::vector<std::string> ids;
    for (const auto& b : batches) ids.push_back(Short(o, b.id));
    return ids;
}

TEST(Outbox, NumbersBatchesPerScaleAndKeepsThemAcrossAReopen) {
    const std::string path = test::FreshFolder("outbox") + "/outbox.db";
    {
        Outbox o(path, "S1");
        const auto a = o.AddPulled("deli1", Sales({1, 2}));
        o.MarkReady(a.id);
        const auto b = o.AddPulled("deli2", Sales({3}));
        o.MarkReady(b.id);
        const auto c = o.AddPulled("deli1", Sales({4}));
        EXPECT_EQ(Short(o, a.id), "S1/deli1/1");
        EXPECT_EQ(Short(o, b.id), "S1/deli2/1");
        EXPECT_EQ(Short(o, c.id), "S1/deli1/2");
        o.MarkReady(c.id);
        EXPECT_TRUE(o.Receipted(a.id));
    }
    Outbox o(path, "S1");
    const auto ready = o.Ready();
    EXPECT_EQ(Ids(o, ready), (std::vector<std::string>{"S1/deli2/1", "S1/deli1/2"}));
    EXPECT_EQ(ready[1].records, Sales({4}));
    // A deleted batch's number is not given again.
    EXPECT_EQ(Short(o, o.AddPulled("deli1", Sales({5})).id), "S1/deli1/3");
}

// A store PC replaced or its database lost: the new outbox counts from 1 again, but its batch
// ids name it, so none is the id of a batch the head office already holds.
TEST(Outbox, ANewOutboxNeverGivesAnIdAnEarlierOneGave) {
    const std::string folder = test::FreshFolder("outbox-new");
    std::string first, again;
    std::string firstId;
    {
        Outbox o(folder + "/a.db", "S1");
        first = o.AddPulled("deli1", Sales({1})).id;
        firstId = o.Id();
        EXPECT_EQ(first, "S1/deli1/" + o.Id() + "-1");
        EXPECT_EQ(o.Id().size(), 16u);
    }
    EXPECT_EQ(Outbox(folder + "/a.db", "S1").Id(), firstId);  // kept across a reopen
    Outbox replaced(folder + "/b.db", "S1");
    again = replaced.AddPulled("deli1", Sales({2})).id;
    EXPECT_EQ(Short(replaced, again), "S1/deli1/1");
    EXPECT_NE(first, again);
}

TEST(Outbox, AHeldBatchIsSettledByTheScalesNextPull) {
    struct Case {
        const char* what;
        std::vector<std::string> next;  // the next pull, empty for a pull that found nothing
        std::vector<std::string> readyIds;
        std::vector<std::string> readySales;
    };
    const std::vector<Case> cases = {
        // The closing never reached the scale: its records come again, with a new sale.
        {"closing lost", Sales({1, 2, 3}), {"S1/deli1/2"}, Sales({1, 2, 3})},
        // The scale was closed (its acknowledgement was lost): the held batch is the real one.
        {"acknowledgement lost", Sales({3}), {"S1/deli1/1", "S1/deli1/2"}, Sales({1, 2, 3})},
        {"acknowledgement lost, same sales again", Sales({2, 1}), {"S1/deli1/1", "S1/deli1/2"}, Sales({1, 2, 2, 1})},
        {"acknowledgement lost, nothing new", {}, {"S1/deli1/1"}, Sales({1, 2})},
    };
    for (const auto& c : cases) {
        Outbox o(test::FreshFolder("settle") + "/outbox.db", "S1");
        o.AddPulled("deli1", Sales({1, 2}));  // held: the closing was not confirmed
        EXPECT_TRUE(o.Ready().empty()) << c.what;
        if (c.next.empty()) {
            o.SettleEmpty("deli1");
        } else {
            o.MarkReady(o.AddPulled("deli1", c.next).id);
        }
        const auto ready = o.Ready();
        std::vector<std::string> sales;
        for (const auto& b : ready) sales.insert(sales.end(), b.records.begin(), b.records.end());
        EXPECT_EQ(Ids(o, ready), c.readyIds) << c.what;
        EXPECT_EQ(sales, c.readySales) << c.what;
        EXPECT_FALSE(o.Held("deli1").has_value()) << c.what;
    }
}

TEST(Outbox, ABatchTheBrokerAcknowledgedStaysUntilItsReceipt) {
    const std::string path = test::FreshFolder("receipts") + "/outbox.db";
    std::string sentId, heldId;
    {
        Outbox o(path, "S1");
        sentId = o.AddPulled("deli1", Sales({1, 2})).id;
        o.MarkReady(sentId);
        o.MarkSent(sentId);
        heldId = o.AddPulled("deli2", Sales({3})).id;  // its closing not confirmed
    }
    Outbox o(path, "S1");  // as after a crash
    const auto ready = o.Ready();
    ASSERT_EQ(Ids(o, ready), std::vector<std::string>{Short(o, sentId)});
    EXPECT_TRUE(ready[0].sent);
    EXPECT_EQ(ready[0].records, Sales({1, 2}));
    EXPECT_EQ(o.CountSent(), 1);
    // A receipt for a batch still held (not closed on the scale, never published) changes nothing.
    EXPECT_FALSE(o.Receipted(heldId));
    EXPECT_TRUE(o.Held("deli2").has_value());
    EXPECT_TRUE(o.Receipted(sentId));
    EXPECT_FALSE(o.Receipted(sentId));  // a second receipt
    EXPECT_TRUE(o.Ready().empty());
    EXPECT_EQ(o.Count(), 1);
}

TEST(Outbox, AFailedCommitStoresNothingAndSaysSo) {
    const std::string path = test::FreshFolder("locked") + "/outbox.db";
    Outbox o(path, "S1");
    {
        // Another writer holds the database: the commit cannot happen.
        test::OutboxLock lock(path);
        EXPECT_THROW(o.AddPulled("deli1", Sales({1})), ChainError);
    }
    EXPECT_EQ(o.Count(), 0);
    EXPECT_EQ(Short(o, o.AddPulled("deli1", Sales({1})).id), "S1/deli1/1");
}

TEST(Outbox, RemembersTheJobsRun) {
    const std::string path = test::FreshFolder("jobs") + "/outbox.db";
    {
        Outbox o(path, "S1");
        EXPECT_FALSE(o.JobSeen("J1"));
        o.MarkJobSeen("J1");
    }
    Outbox o(path, "S1");
    EXPECT_TRUE(o.JobSeen("J1"));
    EXPECT_FALSE(o.JobSeen("J2"));
}

// Jobs are stored as they arrive and run from the outbox: what was not done is there after a
// reopen, in the order of the sequence numbers; a number at or below the highest accepted is
// refused (a replayed or overtaken job), a known id is a redelivery.
TEST(Outbox, StoresJobsInSequenceAndRefusesOnesAtOrBelowTheHighestAccepted) {
    const std::string path = test::FreshFolder("job-store") + "/outbox.db";
    int64_t now = 0;
    const int64_t beforeTheOutbox = SequenceNow();
    using A = Outbox::JobArrival;
    {
        Outbox o(path, "S1");
        now = SequenceNow();
        // A fresh outbox takes nothing issued before it was made (a replay after it was lost).
        EXPECT_EQ(o.AcceptJob("Jold", beforeTheOutbox - 1, "old"), A::OutOfOrder);
        EXPECT_EQ(o.AcceptJob("J1", now + 10, "one"), A::Accepted);
        EXPECT_EQ(o.AcceptJob("J2", now + 20, "two"), A::Accepted);
        EXPECT_EQ(o.AcceptJob("J1", now + 10, "one"), A::Seen);
        EXPECT_EQ(o.AcceptJob("J0", now + 5, "zero"), A::OutOfOrder);
        EXPECT_EQ(o.AcceptJob("J2b", now + 20, "same number"), A::OutOfOrder);
        o.MarkJobSeen("J1");  // done
        EXPECT_EQ(o.AcceptJob("J3", now + 30, "three"), A::Accepted);
    }
    Outbox o(path, "S1");
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(o.PendingJobs(), (std::vector<P>{{"J2", "two"}, {"J3", "three"}}));
    EXPECT_EQ(o.JobHighWater(), now + 30);
    EXPECT_EQ(o.AcceptJob("J2", now + 20, "two"), A::Seen);
    EXPECT_EQ(o.AcceptJob("J1", now + 10, "one"), A::Seen);
    {
        test::OutboxLock lock(path);
        EXPECT_THROW(o.AcceptJob("J4", now + 40, "four"), ChainError);
    }
    EXPECT_EQ(o.AcceptJob("J4", now + 40, "four"), A::Accepted);
}

}  // namespace
}  // namespace kalto::chain
