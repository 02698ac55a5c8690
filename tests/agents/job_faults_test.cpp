// Jobs through faults: an agent killed with one job on a slow scale and one waiting runs both
// after its restart (they were in its outbox before the broker had their acknowledgement); a
// signed job replayed later, one past its expiry and any job while the outbox cannot be used
// are refused and reported, and reach no scale; a store whose outbox was lost keeps sending
// sales the head office takes as new.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "agents/test_store.hpp"
#include "chain_support/listener.hpp"
#include "chain_support/outbox_lock.hpp"
#include "tools/chain/hq_collect.hpp"
#include "tools/chain/hq_push.hpp"
#include "tools/chain/hq_query.hpp"
#include "tools/chain/job.hpp"
#include "tools/chain/outbox.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::test {
namespace {

const std::string ItemsFile = std::string(KALTO_EXAMPLES_DIR) + "/items.json";

std::map<std::string, nlohmann::json> WaitResults(const TestBroker& broker, const std::string& job, std::size_t count,
                                                  int timeoutMs = 60000) {
    std::map<std::string, nlohmann::json> got;
    WaitUntil(
        [&] {
            got = chain::GatherRetained(broker.HqConfig(), chain::AllStores("results/" + job + "/+"), 300, 10000);
            return got.size() >= count;
        },
        timeoutMs);
    return got;
}

int ItemFrames(SimScale& s) {
    int n = 0;
    for (const auto& f : s.Received()) n += f.Command() == 11;
    return n;
}

std::string KeyOf(const TestBroker& broker, const std::string& store) {
    return chain::ReadKeyRing(broker.JobKeyFile(store)).Signing().secret;
}

chain::Job ItemsJob(const std::string& store, int64_t seq, const std::string& expires) {
    chain::Job job;
    job.id = chain::NewJobId();
    job.store = store;
    job.kind = chain::JobKind::Items;
    job.data = chain::ReadRecordsFile(ItemsFile);
    job.seq = seq;
    job.issued = chain::UtcNow();
    job.expires = expires;
    return job;
}

TEST(JobFaults, AnAgentKilledWithAJobOnASlowScaleAndOneWaitingRunsBothAfterItsRestart) {
    TestBroker broker({"S1"});
    broker.Start();
    TestStore store(broker, "S1", {.scales = 1});
    store.StartAgentProcess();
    ASSERT_TRUE(WaitUntil([&] {
        return !chain::GatherRetained(broker.HqConfig(), chain::StatusTopic("S1"), 200, 5000).empty();
    })) << store.AgentLog();
    const auto sales = store.AddSales(0, 3);

    // The sales pull stops at the scale's count until the agent is dead.
    std::mutex mutex;
    std::condition_variable changed;
    bool counting = false, killed = false;
    store.AtNextCount(0, [&] {
        std::unique_lock<std::mutex> lock(mutex);
        counting = true;
        changed.notify_all();
        changed.wait(lock, [&] { return killed; });
    });
    chain::PushRequest pull;
    pull.kind = chain::JobKind::SalesPull;
    const std::string jobA = chain::PushJob(broker.HqConfig(), pull);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return counting; })) << store.AgentLog();
    }
    chain::PushRequest items;
    items.kind = chain::JobKind::Items;
    items.dataFile = ItemsFile;
    const std::string jobB = chain::PushJob(broker.HqConfig(), items);
    // Job B has reached the agent (stored, so the broker has its acknowledgement).
    ASSERT_TRUE(WaitUntil([&] { return chain::Outbox(store.OutboxPath(), "S1").PendingJobs().size() == 2; }))
        << store.AgentLog();
    store.KillAgentProcess();
    {
        std::lock_guard<std::mutex> lock(mutex);
        killed = true;
    }
    changed.notify_all();
    EXPECT_TRUE(WaitResults(broker, jobA, 1, 500).empty());

    store.StartAgentProcess();
    const auto a = WaitResults(broker, jobA, 1);
    const auto b = WaitResults(broker, jobB, 1);
    ASSERT_EQ(a.size(), 1u) << store.AgentLog();
    ASSERT_EQ(b.size(), 1u) << store.AgentLog();
    EXPECT_TRUE(a.begin()->second.value("ok", false)) << a.begin()->second.dump();
    EXPECT_EQ(a.begin()->second.value("count", -1), 3);
    EXPECT_TRUE(b.begin()->second.value("ok", false)) << b.begin()->second.dump();
    EXPECT_EQ(b.begin()->second.value("count", -1), static_cast<int>(chain::ReadRecordsFile(ItemsFile).size()));
    EXPECT_NE(store.AgentLog().find("job " + jobA + ": stored before a restart, runs now"), std::string::npos);
    EXPECT_TRUE(WaitUntil([&] { return chain::Outbox(store.OutboxPath(), "S1").PendingJobs().empty(); }));
    store.StopAgentProcess();
}

TEST(JobFaults, AReplayedJobAnExpiredOneAndAnyJobWhileTheOutboxIsUnusableAreRefusedAndReported) {
    TestBroker broker({"S1"});
    broker.Start();
    TestStore store(broker, "S1", {.scales = 1});
    store.StartAgent();
    Listener hq(broker, "hq", {chain::AllStores("results/#")});
    ASSERT_TRUE(hq.WaitConnected());
    const std::string key = KeyOf(broker, "S1");
    auto refusal = [&](const std::string& job) {
        const auto got = WaitResults(broker, job, 1, 30000);
        return got.empty() ? std::string("no result") : got.begin()->second.value("error", std::string());
    };

    // A price list issued ten minutes ago, run, and captured by someone.
    const int64_t tenMinutesAgo = chain::SequenceNow() - 600LL * 1000 * 1000;
    const chain::Job captured = ItemsJob("S1", tenMinutesAgo, chain::UtcIn(3600));
    const std::string capturedPayload = chain::EncodeJob(captured, key);
    store.StopAgent();
    {
        // A fresh outbox takes jobs from a few minutes before it was made only: this one is
        // set back to the mark the store had when that job came.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(store.OutboxPath().c_str(), &db), SQLITE_OK);
        sqlite3_exec(
            db, ("UPDATE meta SET value = '" + std::to_string(tenMinutesAgo - 1) + "' WHERE name = 'jobsHighWater'").c_str(),
            nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    store.StartAgent();
    ASSERT_TRUE(hq.PublishAcked(chain::JobTopic("S1"), capturedPayload));
    ASSERT_TRUE(WaitUntil([&] { return store.Agent().JobsRun() == 1; }));
    const int framesAfterRun = ItemFrames(store.Scale(0));
    EXPECT_GT(framesAfterRun, 0);

    // The same job again is a redelivery: not run. A newer one runs.
    ASSERT_TRUE(hq.PublishAcked(chain::JobTopic("S1"), capturedPayload));
    chain::PushRequest ping;
    ping.kind = chain::JobKind::Ping;
    const std::string newer = chain::PushJob(broker.HqConfig(), ping);
    ASSERT_EQ(WaitResults(broker, newer, 1).size(), 1u);
    EXPECT_EQ(store.Agent().JobsRun(), 2);

    // The outbox is lost (a new store PC): the captured job replayed is refused.
    store.StopAgent();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(store.OutboxPath() + suffix);
    store.StartAgent();
    ASSERT_TRUE(hq.PublishAcked(chain::JobTopic("S1"), capturedPayload));
    EXPECT_EQ(refusal(captured.id), "refused: older than the last job");

    // One signed by the head office but past its expiry; one issued before the last one run.
    const chain::Job expired = ItemsJob("S1", chain::SequenceNow(), chain::UtcIn(-60));
    ASSERT_TRUE(hq.PublishAcked(chain::JobTopic("S1"), chain::EncodeJob(expired, key)));
    EXPECT_EQ(refusal(expired.id), "refused: expired");
    const std::string latest = chain::PushJob(broker.HqConfig(), ping);
    ASSERT_EQ(WaitResults(broker, latest, 1).size(), 1u);
    const chain::Job overtaken = ItemsJob("S1", chain::SequenceNow() - 1000000, chain::UtcIn(3600));
    ASSERT_TRUE(hq.PublishAcked(chain::JobTopic("S1"), chain::EncodeJob(overtaken, key)));
    EXPECT_EQ(refusal(overtaken.id), "refused: older than the last job");

    // While the outbox cannot be used no job runs, even a good one.
    std::string locked;
    {
        OutboxLock lock(store.OutboxPath());
        locked = chain::PushJob(broker.HqConfig(), ping);
        EXPECT_EQ(refusal(locked), "refused: outbox not usable");
    }
    EXPECT_EQ(ItemFrames(store.Scale(0)), framesAfterRun) << "a refused job reached the scale";
    EXPECT_EQ(store.Agent().JobsRun(), 1);  // only `latest` since the restart
    EXPECT_EQ(store.Agent().JobsRefused(), 4);
}

TEST(JobFaults, AStoreWhoseOutboxWasLostSendsSalesTheHeadOfficeTakesAsNew) {
    TestBroker broker({"S1"});
    broker.Start();
    const std::string hqFolder = FreshFolder("hq-new-outbox");
    chain::SalesCollector collector(broker.HqConfig(), hqFolder);
    collector.Start();
    ASSERT_TRUE(collector.WaitConnected(15000));
    TestStore store(broker, "S1", {.scales = 1, .salesEverySeconds = 1});
    std::multiset<int> expected;
    for (int round = 0; round < 2; ++round) {
        const auto sales = store.AddSales(0, round == 0 ? 4 : 6);
        expected.insert(sales.begin(), sales.end());
        store.StartAgent();
        ASSERT_TRUE(WaitUntil([&] { return store.CollectedSales(hqFolder).size() >= expected.size(); }))
            << store.CollectedSales(hqFolder).size() << " of " << expected.size();
        ASSERT_TRUE(WaitUntil([&] { return chain::Outbox(store.OutboxPath(), "S1").Count() == 0; }));
        store.StopAgent();
        // The store PC is replaced: a new outbox counts its batches from 1 again.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(store.OutboxPath() + suffix);
    }
    EXPECT_EQ(store.CollectedSales(hqFolder), expected);
    EXPECT_EQ(collector.BatchesWritten(), 2);
    EXPECT_EQ(collector.Conflicts(), 0);
}

// The broker as docs/CHAIN.md sets it up saves at every change: killed right after it
// acknowledged a job for an offline store, it still has the job when it is back; killed right
// after the store's result, it still has the result.
TEST(JobFaults, TheDocumentedBrokerKeepsAJobForAnOfflineStoreAndItsResultThroughACrash) {
    TestBroker broker({"S1"});
    broker.Start();
    TestStore store(broker, "S1", {.scales = 1});
    store.StartAgent();  // its session at the broker
    store.StopAgent();
    chain::PushRequest items;
    items.kind = chain::JobKind::Items;
    items.dataFile = ItemsFile;
    const std::string job = chain::PushJob(broker.HqConfig(), items);
    ASSERT_TRUE(broker.WaitSaved(job)) << "the broker saves the job it queued for the store";
    broker.Kill();
    broker.Start();
    store.StartAgent();
    ASSERT_TRUE(WaitUntil([&] { return store.Agent().JobsRun() == 1; })) << broker.Log();
    ASSERT_EQ(WaitResults(broker, job, 1).size(), 1u);
    store.StopAgent();
    ASSERT_TRUE(broker.WaitSaved(chain::ResultTopic("S1", job, store.ScaleName(0)))) << "the broker saves the result";
    broker.Kill();
    broker.Start();
    const auto kept = WaitResults(broker, job, 1, 5000);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept.begin()->second.value("ok", false));
}

}  // namespace
}  // namespace kalto::test
