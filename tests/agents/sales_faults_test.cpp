// Sales from the scales to the head office's files through faults: the broker stopped in the
// middle of a collection, an agent killed between its outbox and its publish, an outbox that
// cannot be written. Each sale lands exactly once, and no scale is told to close before its
// sales are committed to the outbox.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "agents/test_store.hpp"
#include "chain_support/outbox_lock.hpp"
#include "support/unread_bytes.hpp"
#include "tools/chain/hq_collect.hpp"
#include "tools/chain/hq_push.hpp"
#include "tools/chain/hq_query.hpp"
#include "tools/chain/outbox.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::test {
namespace {

// Fewer bytes than the smallest publish of a batch of sales takes on the wire, more than any
// control packet (a keep-alive is about 30 bytes with TLS).
constexpr std::size_t BatchPublishBytes = 400;

// Records of the scale's held (committed, not yet confirmed closed) batch in the outbox.
int HeldRecords(const std::string& outboxPath, const std::string& scale) {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(outboxPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT records FROM batches WHERE scale = ?1 AND state = 0", -1, &s, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(s, 1, scale.c_str(), -1, SQLITE_TRANSIENT);
            count = 0;
            while (sqlite3_step(s) == SQLITE_ROW)
                count += static_cast<int>(
                    nlohmann::json::parse(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))).size());
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return count;
}

// Checks at every closing the scale receives that all its sales are in the outbox already.
struct ClosingGuard {
    std::atomic<int> closings{0};
    std::atomic<int> early{0};  // closings that came before the sales were committed

    void Watch(TestStore& store) {
        for (std::size_t i = 0; i < store.ScaleCount(); ++i) {
            const std::string outbox = store.OutboxPath();
            const std::string name = store.ScaleName(i);
            auto lock = store.Scale(i).scale.Lock();
            store.Scale(i).scale.On(132, sim::AnyArgument, [this, outbox, name](sim::ScaleSim& scale, const sim::Request&) {
                ++closings;
                const int onScale = static_cast<int>(scale.memory.sales.records.size());
                if (onScale > 0 && HeldRecords(outbox, name) != onScale) ++early;
                return std::optional<sim::Reply>();  // the scale's own handler closes
            });
        }
    }
};

std::multiset<int> Expected(const std::vector<std::vector<int>>& parts) {
    std::multiset<int> all;
    for (const auto& p : parts) all.insert(p.begin(), p.end());
    return all;
}

TEST(SalesFaults, TheBrokerStoppedAndRestartedInTheMiddleOfACollection) {
    TestBroker broker({"S1", "S2"});
    broker.Start();
    const std::string hqFolder = FreshFolder("hq-restart");
    chain::SalesCollector collector(broker.HqConfig(), hqFolder);
    collector.Start();
    ASSERT_TRUE(collector.WaitConnected(15000));

    ClosingGuard guard;
    std::vector<std::unique_ptr<TestStore>> stores;
    std::vector<std::multiset<int>> expected;
    for (const char* id : {"S1", "S2"}) {
        stores.push_back(std::make_unique<TestStore>(broker, id, StoreOptions{.salesEverySeconds = 1}));
        guard.Watch(*stores.back());
        expected.push_back(Expected({stores.back()->AddSales(0, 40), stores.back()->AddSales(1, 40)}));
        stores.back()->StartAgent();
    }
    // The first batches have arrived: the broker goes away with the rest in flight or queued.
    ASSERT_TRUE(WaitUntil([&] { return collector.BatchesWritten() >= 1; }));
    broker.Stop();
    for (std::size_t s = 0; s < stores.size(); ++s) {
        for (std::size_t i = 0; i < 2; ++i) {
            const auto more = stores[s]->AddSalesAtNextCount(i, 20);
            expected[s].insert(more.begin(), more.end());
        }
    }
    // While the broker is down the agents keep collecting into their outboxes.
    ASSERT_TRUE(WaitUntil([&] {
        for (auto& st : stores)
            if (st->SalesOnScale(0) + st->SalesOnScale(1) > 0) return false;
        return true;
    }));
    broker.Start();
    for (std::size_t s = 0; s < stores.size(); ++s) {
        ASSERT_TRUE(WaitUntil([&] { return stores[s]->CollectedSales(hqFolder).size() >= expected[s].size(); }))
            << stores[s]->Id() << " has " << stores[s]->CollectedSales(hqFolder).size() << " of " << expected[s].size();
    }
    for (std::size_t s = 0; s < stores.size(); ++s)
        EXPECT_EQ(stores[s]->CollectedSales(hqFolder), expected[s]) << stores[s]->Id();
    EXPECT_GE(guard.closings.load(), 4);
    EXPECT_EQ(guard.early.load(), 0);
}

TEST(SalesFaults, AnAgentKilledBetweenItsOutboxAndThePublishSendsEverythingAfterItsRestart) {
    TestBroker broker({"S1"});  // not started yet: nothing can be published
    TestStore store(broker, "S1", {.salesEverySeconds = 1});
    ClosingGuard guard;
    guard.Watch(store);
    const auto expected = Expected({store.AddSales(0, 30), store.AddSales(1, 30)});
    store.StartAgentProcess();
    ASSERT_TRUE(WaitUntil([&] { return store.SalesOnScale(0) + store.SalesOnScale(1) == 0; }));
    // The sales are in the outbox, the scales are closed, nothing was published: kill it now.
    store.KillAgentProcess();
    {
        chain::Outbox outbox(store.OutboxPath(), "S1");
        EXPECT_GE(outbox.Count(), 2);
    }
    broker.Start();
    const std::string hqFolder = FreshFolder("hq-kill");
    chain::SalesCollector collector(broker.HqConfig(), hqFolder);
    collector.Start();
    ASSERT_TRUE(collector.WaitConnected(15000));
    store.StartAgentProcess();
    ASSERT_TRUE(WaitUntil([&] { return store.CollectedSales(hqFolder).size() >= expected.size(); }))
        << store.CollectedSales(hqFolder).size() << " of " << expected.size() << "\nagent:\n"
        << store.AgentLog() << "broker:\n"
        << broker.Log();
    EXPECT_EQ(store.CollectedSales(hqFolder), expected);
    // Acknowledged batches leave the outbox.
    ASSERT_TRUE(WaitUntil([&] { return chain::Outbox(store.OutboxPath(), "S1").Count() == 0; }));
    store.StopAgentProcess();
    EXPECT_EQ(guard.early.load(), 0);
}

TEST(SalesFaults, BatchesPublishedButNeverAcknowledgedAreSentAgainAfterTheAgentAndTheBrokerDied) {
    TestBroker broker({"S1"});
    broker.Start();
    const std::string hqFolder = FreshFolder("hq-unacked");
    chain::SalesCollector collector(broker.HqConfig(), hqFolder);
    collector.Start();
    ASSERT_TRUE(collector.WaitConnected(15000));
    TestStore store(broker, "S1", {.salesEverySeconds = 1});
    store.StartAgentProcess();
    // The agent is connected, and the broker saved its session (its subscriptions).
    ASSERT_TRUE(WaitUntil([&] { return store.AgentLog().find("connected to") != std::string::npos; })) << store.AgentLog();
    ASSERT_TRUE(broker.WaitSaved(chain::ReceiptTopic("S1"))) << broker.Log();
    // The broker stops reading: the agent's publishes go out and are never acknowledged.
    broker.Freeze();
    const std::size_t unreadBefore = UnreadByPeers(store.AgentPid());
    const auto expected = Expected({store.AddSalesAtNextCount(0, 8), store.AddSalesAtNextCount(1, 9)});
    ASSERT_TRUE(WaitUntil([&] { return store.SalesOnScale(0) + store.SalesOnScale(1) == 0; }));
    // A batch's publish waits unread at the frozen broker (far more than a keep-alive's bytes).
    ASSERT_TRUE(WaitUntil([&] { return UnreadByPeers(store.AgentPid()) >= unreadBefore + BatchPublishBytes; }))
        << UnreadByPeers(store.AgentPid()) << " bytes unread\n"
        << store.AgentLog();
    store.KillAgentProcess();
    broker.Kill();
    broker.Start();
    // A killed broker may have lost the collector's session too: the collector is back (and
    // subscribed again) before the agent sends, so what is tested is the agent's outbox.
    ASSERT_TRUE(WaitUntil([&] { return collector.Connects() >= 2 && collector.WaitConnected(100); }));
    store.StartAgentProcess();
    ASSERT_TRUE(WaitUntil([&] { return store.CollectedSales(hqFolder).size() >= expected.size(); }))
        << store.CollectedSales(hqFolder).size() << " of " << expected.size() << "; batches written "
        << collector.BatchesWritten() << ", duplicates " << collector.Duplicates() << "\nagent:\n"
        << store.AgentLog() << "broker:\n"
        << broker.Log();
    EXPECT_EQ(store.CollectedSales(hqFolder), expected);
    store.StopAgentProcess();
}

TEST(SalesFaults, AScaleIsNotClosedWhenItsSalesCouldNotBeCommitted) {
    TestBroker broker({"S1"});
    broker.Start();
    TestStore store(broker, "S1");
    const auto expected = Expected({store.AddSales(0, 6), store.AddSales(1, 7)});
    store.StartAgent();
    ASSERT_TRUE(WaitUntil([&] { return store.Agent().Connected(); }));
    const std::string hqFolder = FreshFolder("hq-locked");
    chain::SalesCollector collector(broker.HqConfig(), hqFolder);
    collector.Start();
    ASSERT_TRUE(collector.WaitConnected(15000));
    chain::PushRequest pull;
    pull.kind = chain::JobKind::SalesPull;
    auto results = [&](const std::string& job) {
        std::map<std::string, nlohmann::json> got;
        WaitUntil([&] {
            got = chain::GatherRetained(broker.HqConfig(), chain::AllStores("results/" + job + "/+"), 300, 10000);
            return got.size() >= 2;
        });
        return got;
    };
    {
        // The job is stored and running; as each scale counts its sales, the outbox is locked.
        std::mutex mutex;
        std::unique_ptr<OutboxLock> lock;
        for (std::size_t i = 0; i < 2; ++i)
            store.AtNextCount(i, [&] {
                std::lock_guard<std::mutex> guard(mutex);
                if (!lock) lock = std::make_unique<OutboxLock>(store.OutboxPath());
            });
        const auto failed = results(chain::PushJob(broker.HqConfig(), pull));
        ASSERT_EQ(failed.size(), 2u);
        for (const auto& [t, r] : failed) {
            EXPECT_FALSE(r.value("ok", true)) << r.dump();
            // Said once: "outbox: database is locked (the scale was not closed)".
            const std::string error = r.value("error", std::string());
            EXPECT_EQ(error.rfind("outbox: ", 0), 0u) << error;
            EXPECT_EQ(error.find("outbox: outbox"), std::string::npos) << error;
        }
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_TRUE(lock);
        lock.reset();
    }
    EXPECT_EQ(store.SalesOnScale(0), 6u);
    EXPECT_EQ(store.SalesOnScale(1), 7u);
    EXPECT_EQ(store.Closings(0) + store.Closings(1), 0);

    const auto done = results(chain::PushJob(broker.HqConfig(), pull));
    for (const auto& [t, r] : done) EXPECT_TRUE(r.value("ok", false)) << r.dump();
    ASSERT_TRUE(WaitUntil([&] { return store.CollectedSales(hqFolder).size() >= expected.size(); }));
    EXPECT_EQ(store.CollectedSales(hqFolder), expected);
    EXPECT_EQ(store.SalesOnScale(0) + store.SalesOnScale(1), 0u);
}

// The outbox cannot be written just after a scale confirmed its closing: the job's result says
// the pull went well, the agent goes on, and the batch (committed, still held) goes out at the
// scale's next pull.
TEST(SalesFaults, AnOutboxLockedRightAfterTheClosingKeepsTheBatchForTheNextPull) {
    TestBroker broker({"S1"});
    broker.Start();
    TestStore store(broker, "S1", {.scales = 1});
    const auto expected = Expected({store.AddSales(0, 5)});
    std::mutex mutex;
    std::unique_ptr<OutboxLock> lock;
    bool taken = false;
    {
        auto scaleLock = store.Scale(0).scale.Lock();
        store.Scale(0).scale.On(132, sim::AnyArgument, [&](sim::ScaleSim&, const sim::Request&) {
            std::lock_guard<std::mutex> guard(mutex);
            if (!std::exchange(taken, true)) lock = std::make_unique<OutboxLock>(store.OutboxPath());
            return std::optional<sim::Reply>();
        });
    }
    store.StartAgent();
    const std::string hqFolder = FreshFolder("hq-locked-after-close");
    chain::SalesCollector collector(broker.HqConfig(), hqFolder);
    collector.Start();
    ASSERT_TRUE(collector.WaitConnected(15000));
    chain::PushRequest pull;
    pull.kind = chain::JobKind::SalesPull;
    auto result = [&](const std::string& job) {
        std::map<std::string, nlohmann::json> got;
        WaitUntil([&] {
            got = chain::GatherRetained(broker.HqConfig(), chain::AllStores("results/" + job + "/+"), 300, 10000);
            return !got.empty();
        });
        return got.empty() ? nlohmann::json() : got.begin()->second;
    };
    const auto first = result(chain::PushJob(broker.HqConfig(), pull));
    EXPECT_TRUE(first.value("ok", false)) << first.dump();
    EXPECT_EQ(store.SalesOnScale(0), 0u);
    {
        std::lock_guard<std::mutex> guard(mutex);
        ASSERT_TRUE(lock);
        lock.reset();
    }
    EXPECT_TRUE(store.CollectedSales(hqFolder).empty());  // held: not sent before the next pull
    const auto second = result(chain::PushJob(broker.HqConfig(), pull));
    EXPECT_TRUE(second.value("ok", false)) << second.dump();
    ASSERT_TRUE(WaitUntil([&] { return store.CollectedSales(hqFolder).size() >= expected.size(); }));
    EXPECT_EQ(store.CollectedSales(hqFolder), expected);
    EXPECT_EQ(store.Agent().JobsRun(), 2);
}

}  // namespace
}  // namespace kalto::test
