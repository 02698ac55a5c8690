// Jobs from the head office through the broker to the agents and their scales: three stores
// with two scales each, results per scale, the stores' retained status, a redelivered job, and a
// store that was offline when the job was published.
#include <gtest/gtest.h>

#include <fstream>

#include "agents/test_store.hpp"
#include "kaltodrv.h"
#include "chain_support/listener.hpp"
#include "platform/system.hpp"
#include "tools/chain/hq_collect.hpp"
#include "tools/chain/hq_push.hpp"
#include "tools/chain/hq_query.hpp"
#include "tools/chain/outbox.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::test {
namespace {

// Publishes jobs as the head office and checks their effect from both ends: the retained results
// and status at the broker, and the frames and records in the simulated scales. Most jobs go out
// through chain::PushJob, whose returned id WaitResults uses to find that job's results; the
// redelivery test signs its own payload so it can send it twice. Agents work in the background, so
// the tests poll with WaitUntil before they compare. The expected item count is read from the same
// example file that is pushed, so the two cannot drift apart.
const std::string ItemsFile = std::string(KALTO_EXAMPLES_DIR) + "/items.json";

std::size_t ItemsInFile() { return chain::ReadRecordsFile(ItemsFile).size(); }

// The scale's lock is held until the count has been taken for the return value.
std::size_t ItemsOn(SimScale& s) {
    auto lock = s.scale.Lock();
    return s.scale.memory.plus.Records().size();
}

// Item download frames (command 11) the scale received.
int ItemFrames(SimScale& s) {
    int n = 0;
    for (const auto& f : s.Received()) n += f.Command() == 11;
    return n;
}

// A missing or null lastJob gives an empty id, which matches no pushed job. The is_object test is
// needed because value() throws on JSON that is not an object.
std::string LastJobId(const nlohmann::json& status) {
    const auto last = status.value("lastJob", nlohmann::json());
    return last.is_object() ? last.value("id", std::string()) : std::string();
}

// Each round replaces the map, keyed by topic, with what the broker retains now. On a timeout it
// returns whatever it last found, so callers must check the size themselves.
std::map<std::string, nlohmann::json> WaitResults(const TestBroker& broker, const std::string& job, std::size_t count) {
    std::map<std::string, nlohmann::json> got;
    WaitUntil([&] {
        got = chain::GatherRetained(broker.HqConfig(), chain::AllStores("results/" + job + "/+"), 300, 10000);
        return got.size() >= count;
    });
    return got;
}

// An empty store list addresses every store: the three-store test leaves it out and expects
// results from all of them.
chain::PushRequest Push(chain::JobKind kind, const std::string& file = "", std::vector<std::string> stores = {}) {
    chain::PushRequest r;
    r.kind = kind;
    r.dataFile = file;
    r.stores = std::move(stores);
    return r;
}

TEST(AgentJobs, APricePushReachesEveryScaleOfThreeStoresWithResultsAndStatus) {
    TestBroker broker({"S1", "S2", "S3"});
    broker.Start();
    std::vector<std::unique_ptr<TestStore>> stores;
    for (const char* id : {"S1", "S2", "S3"}) {
        stores.push_back(std::make_unique<TestStore>(broker, id));
        stores.back()->StartAgent();
    }
    for (auto& s : stores) ASSERT_TRUE(WaitUntil([&] { return s->Agent().Connected(); })) << broker.Log();

    const std::string job = chain::PushJob(broker.HqConfig(), Push(chain::JobKind::Items, ItemsFile));
    // One result per scale: 3 stores with 2 scales each make 6.
    const auto results = WaitResults(broker, job, 6);
    ASSERT_EQ(results.size(), 6u);
    for (const auto& [topic, r] : results) {
        EXPECT_TRUE(r.value("ok", false)) << topic << " " << r.dump();
        // The default of -1 makes a result without a count fail, since no file holds -1 records.
        EXPECT_EQ(r.value("count", -1), static_cast<int>(ItemsInFile())) << topic;
        EXPECT_EQ(r.value("job", std::string()), job);
    }
    for (auto& s : stores)
        for (std::size_t i = 0; i < s->ScaleCount(); ++i) EXPECT_EQ(ItemsOn(s->Scale(i)), ItemsInFile()) << s->Id();

    // Each store's retained status: online, both scales reachable, this job as the last one.
    std::map<std::string, nlohmann::json> statuses;
    // A retained status may still be the one from before the job, so this polls until all three
    // stores name this job as their last.
    ASSERT_TRUE(WaitUntil([&] {
        statuses = chain::GatherRetained(broker.HqConfig(), chain::AllStores("status"), 300, 10000);
        int current = 0;
        for (const auto& [t, s] : statuses) current += LastJobId(s) == job;
        return current == 3;
    }));
    for (const auto& [topic, s] : statuses) {
        EXPECT_TRUE(s.value("online", false)) << topic;
        ASSERT_EQ(s["scales"].size(), 2u) << topic;
        for (const auto& sc : s["scales"]) EXPECT_EQ(sc.value("reachable", nlohmann::json()), true) << topic;
        // Here ok is a number, the scales that succeeded, unlike the true or false in a single
        // scale's result.
        EXPECT_EQ(s["lastJob"].value("ok", 0), 2) << topic;
    }
    std::ostringstream table;
    EXPECT_EQ(chain::PrintStatus(broker.HqConfig(), statuses, table), 0) << table.str();

    // A store that stops says so in its retained status.
    stores[1]->StopAgent();
    // The default of true keeps a status without the online field from passing as offline.
    ASSERT_TRUE(WaitUntil([&] {
        const auto now = chain::GatherRetained(broker.HqConfig(), chain::StatusTopic("S2"), 300, 10000);
        return now.size() == 1 && !now.begin()->second.value("online", true);
    }));
}

TEST(AgentJobs, AFailedScaleGivesTheLibrarysCodeAndOnlyAScaleOutOfReachIsUnreachable) {
    TestBroker broker({"S1"});
    broker.Start();
    StoreOptions options;
    options.scaleOptions = "interval=300;retries=1";  // the silent scale's two attempts, not seven
    TestStore store(broker, "S1", options);
    store.StartAgent();
    ASSERT_TRUE(WaitUntil([&] { return store.Agent().Connected(); })) << broker.Log();
    {
        auto lock = store.Scale(0).scale.Lock();
        store.Scale(0).scale.faults.silent = true;  // answers nothing: out of reach
    }
    {
        auto lock = store.Scale(1).scale.Lock();
        store.Scale(1).scale.faults.refuseAll = true;  // answers every frame with a refusal
    }

    const std::string job = chain::PushJob(broker.HqConfig(), Push(chain::JobKind::Items, ItemsFile));
    std::map<std::string, nlohmann::json> byScale;
    for (const auto& [topic, r] : WaitResults(broker, job, 2)) byScale[r.value("scale", std::string())] = r;
    ASSERT_EQ(byScale.size(), 2u);
    const nlohmann::json& silent = byScale["scale1"];
    const nlohmann::json& refusing = byScale["scale2"];
    EXPECT_FALSE(silent.value("ok", true)) << silent.dump();
    EXPECT_EQ(silent.value("code", 0), KALTO_ERR_NO_ANSWER) << silent.dump();
    EXPECT_FALSE(refusing.value("ok", true)) << refusing.dump();
    EXPECT_EQ(refusing.value("code", 0), KALTO_ERR_LOGIN) << refusing.dump();
    for (const nlohmann::json* r : {&silent, &refusing}) EXPECT_FALSE(r->value("error", std::string()).empty()) << r->dump();
    EXPECT_NE(silent.value("error", std::string()), refusing.value("error", std::string()));

    // The status says which scale is out of reach, each with the words of its result.
    nlohmann::json status;
    ASSERT_TRUE(WaitUntil([&] {
        const auto now = chain::GatherRetained(broker.HqConfig(), chain::StatusTopic("S1"), 300, 10000);
        if (now.size() == 1) status = now.begin()->second;
        return LastJobId(status) == job;
    }));
    ASSERT_EQ(status["scales"].size(), 2u) << status.dump();
    for (const auto& sc : status["scales"]) {
        const bool first = sc.value("name", std::string()) == "scale1";
        EXPECT_EQ(sc.value("reachable", nlohmann::json()), !first) << sc.dump();
        EXPECT_EQ(sc.value("error", std::string()), (first ? silent : refusing).value("error", std::string())) << sc.dump();
    }
}

TEST(AgentJobs, ARedeliveredJobRunsOnce) {
    TestBroker broker({"S1"});
    broker.Start();
    TestStore store(broker, "S1", {.scales = 1});
    store.StartAgent();
    ASSERT_TRUE(WaitUntil([&] { return store.Agent().Connected(); }));
    // The same signed job twice, as a broker redelivers it.
    chain::Job job;
    job.id = chain::NewJobId();
    job.store = "S1";
    job.kind = chain::JobKind::Items;
    job.data = chain::ReadRecordsFile(ItemsFile);
    job.seq = chain::SequenceNow();
    job.expires = chain::UtcIn(3600);
    std::ifstream keyIn(broker.JobKeyFile("S1"));
    std::string key;
    std::getline(keyIn, key);
    const std::string payload = chain::EncodeJob(job, key);
    Listener hq(broker, "hq", {});
    ASSERT_TRUE(hq.WaitConnected());
    ASSERT_TRUE(hq.PublishAcked(chain::JobTopic("S1"), payload));
    ASSERT_TRUE(WaitUntil([&] { return store.Agent().JobsRun() == 1; }));
    const int itemFramesAfterFirst = ItemFrames(store.Scale(0));
    ASSERT_TRUE(hq.PublishAcked(chain::JobTopic("S1"), payload));
    // A later job shows the redelivery was handled (jobs run in order).
    const std::string later = chain::PushJob(broker.HqConfig(), Push(chain::JobKind::Ping));
    ASSERT_EQ(WaitResults(broker, later, 1).size(), 1u);
    EXPECT_EQ(store.Agent().JobsRun(), 2);
    EXPECT_EQ(ItemsOn(store.Scale(0)), ItemsInFile());
    EXPECT_GT(itemFramesAfterFirst, 0);
    EXPECT_EQ(ItemFrames(store.Scale(0)), itemFramesAfterFirst);
}

TEST(AgentJobs, AStoreOfflineWhenTheJobWasPublishedRunsItWhenItReturns) {
    TestBroker broker({"S1"});
    broker.Start();
    TestStore store(broker, "S1");
    const auto sales = store.AddSales(0, 5);
    store.StartAgent();  // its first connection makes its session at the broker
    ASSERT_TRUE(WaitUntil([&] { return store.Agent().Connected(); }));
    store.StopAgent();

    // Both jobs are published while the agent is stopped, so the broker has to keep them for the
    // session made by the first connection.
    const std::string items = chain::PushJob(broker.HqConfig(), Push(chain::JobKind::Items, ItemsFile, {"S1"}));
    const std::string salesJob = chain::PushJob(broker.HqConfig(), Push(chain::JobKind::SalesPull));
    const std::string hqFolder = FreshFolder("hq-offline");
    chain::SalesCollector collector(broker.HqConfig(), hqFolder);
    collector.Start();
    ASSERT_TRUE(collector.WaitConnected(15000));
    // Nothing may have reached the scale yet, otherwise the counts after the restart would not
    // prove that the queued job ran.
    EXPECT_EQ(ItemsOn(store.Scale(0)), 0u);

    store.StartAgent();
    ASSERT_EQ(WaitResults(broker, items, 2).size(), 2u);
    ASSERT_EQ(WaitResults(broker, salesJob, 2).size(), 2u);
    EXPECT_EQ(ItemsOn(store.Scale(0)), ItemsInFile());
    EXPECT_EQ(ItemsOn(store.Scale(1)), ItemsInFile());
    ASSERT_TRUE(WaitUntil([&] { return store.CollectedSales(hqFolder).size() == sales.size(); }));
    // Compared as multisets: the order of arrival does not matter, but a sale collected twice
    // would still show.
    EXPECT_EQ(store.CollectedSales(hqFolder), std::multiset<int>(sales.begin(), sales.end()));
    EXPECT_EQ(store.SalesOnScale(0), 0u);
}

// A scale check slower than its period (a silent scale) does not queue check after check ahead
// of the head office's jobs: once the scale answers again, at most the check under way and one
// waiting check come before the job.
TEST(AgentJobs, ChecksSlowerThanTheirPeriodDoNotPileUpAheadOfAJob) {
    TestBroker broker({"S1"});
    broker.Start();
    TestStore store(broker, "S1", {.scales = 1, .statusEverySeconds = 1});
    SimScale& scale = store.Scale(0);
    {
        auto lock = scale.scale.Lock();
        scale.scale.faults.silent = true;
    }
    store.StartAgent();  // its first check has failed (five attempts of 600 ms)
    // Another failed check: the period passed about six times meanwhile.
    ASSERT_TRUE(WaitUntil([&] { return store.Agent().ScaleChecks() >= 2; }));
    const std::string job = chain::PushJob(broker.HqConfig(), Push(chain::JobKind::Items, ItemsFile));
    ASSERT_TRUE(WaitUntil([&] { return chain::Outbox(store.OutboxPath(), "S1").PendingJobs().size() == 1; }))
        << "the job waits in the agent";
    int64_t wokenAtMs = 0;
    {
        // Frames are logged under this lock: those after it are the answering scale's.
        auto lock = scale.scale.Lock();
        scale.scale.faults.silent = false;
        wokenAtMs = MonotonicMs();
    }
    ASSERT_EQ(WaitResults(broker, job, 1).size(), 1u);
    // Logins (command 14, argument 1) before the job's first items (command 11).
    int loginsBeforeTheJobsItems = 0;
    for (const auto& f : scale.Received()) {
        if (f.atMs <= wokenAtMs) continue;
        if (f.Command() == 11) break;
        loginsBeforeTheJobsItems += f.Command() == 14 && f.Argument() == 1;
    }
    EXPECT_GE(loginsBeforeTheJobsItems, 1) << "the job's own login";
    EXPECT_LE(loginsBeforeTheJobsItems, 3) << "the check under way, one waiting check, the job";
}

}  // namespace
}  // namespace kalto::test
