// The job registry: `hq results JOB` names every store the job went to, done or not (offline,
// refused and why), exit 1 until all are done; the states and the refusals are kept at the head
// office across runs; jobs with a not-before time wait there until due and can be cancelled.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "agents/hq_run.hpp"
#include "agents/test_store.hpp"
#include "tools/chain/hq_collect.hpp"
#include "tools/chain/hq_config.hpp"
#include "tools/chain/hq_query.hpp"
#include "tools/chain/topics.hpp"
#include "tools/chain/job_registry.hpp"
#include "tools/chain/sqlite_db.hpp"
#include "tools/kalto/app.hpp"

namespace kalto::test {
namespace {

// The head office's configuration, with store `wrongKeyStore` given a key its agent does not have.
std::string HqConfigWithWrongKey(const TestBroker& broker, const std::string& folder, const std::string& wrongKeyStore) {
    const std::string path = WriteHqConfig(broker, folder, broker.PasswordFile("hq"));
    std::ifstream in(path);
    auto config = nlohmann::json::parse(in);
    WriteText(folder + "/wrong.key", std::string(64, 'a') + "\n");  // a key, but not the store's
    for (auto& s : config["stores"])
        if (s["id"] == wrongKeyStore) s["jobKeyFile"] = folder + "/wrong.key";
    WriteText(path, config.dump(2));
    return path;
}

// Three stores with a scale each, one of them holding a key the head office does not have,
// and the head office's collector recording their refusals and status changes.
struct ThreeStores {
    ThreeStores(const std::string& name, const std::string& wrongKeyStore)
        : folder(FreshFolder(name)),
          config((broker.Start(), HqConfigWithWrongKey(broker, folder, wrongKeyStore))),
          collector(chain::ReadHqConfig(config), folder + "/sales") {
        collector.Start();
    }
    TestBroker broker{{"S1", "S2", "S3"}};
    std::string folder, config;
    chain::SalesCollector collector;
    TestStore s1{broker, "S1", {.scales = 1}}, s2{broker, "S2", {.scales = 1}}, s3{broker, "S3", {.scales = 1}};
};

TEST(HqJobs, ResultsNameEveryTargetedStoreDoneOfflineOrRefusedWithWhyAndTheRegistryKeepsIt) {
    ThreeStores chain("hq-jobs", "S3");
    auto& [broker, folder, config, collector, s1, s2, s3] = chain;
    ASSERT_TRUE(collector.WaitConnected(15000)) << broker.Log();
    s1.StartAgent();
    s3.StartAgent();
    s2.StartAgent();
    s2.StopAgent();  // its session stays at the broker; the store is offline

    const HqRun push = Hq(config, {"push", "--stores", "all", "--operator", "maria", "ping"});
    ASSERT_EQ(push.code, 0) << push.err;
    const std::string job = push.out.substr(0, push.out.find('\n'));
    // The collector keeps the registry up to date as the results and refusals come.
    ASSERT_TRUE(WaitUntil([&] {
        const std::string line = LineOf(Hq(config, {"jobs"}).out, job);
        return line.find("done 1") != std::string::npos && line.find("refused 1") != std::string::npos;
    })) << Hq(config, {"jobs"}).out;

    HqRun results;
    ASSERT_TRUE(WaitUntil([&] {
        results = Hq(config, {"results", job, "--wait", "300"});
        return LineOf(results.out, "S1 ").find(" done ") != std::string::npos &&
               LineOf(results.out, "S3 ").find(" refused ") != std::string::npos;
    })) << results.out
        << results.err;
    EXPECT_EQ(results.code, 1) << results.out;
    EXPECT_NE(LineOf(results.out, "S1 ").find("scale1"), std::string::npos) << results.out;
    EXPECT_NE(LineOf(results.out, "S2 ").find("offline since 20"), std::string::npos) << results.out;
    EXPECT_NE(LineOf(results.out, "S3 ").find("bad signature"), std::string::npos) << results.out;
    EXPECT_EQ(s3.Agent().JobsRun(), 0);

    // Kept at the head office, not in a process's memory: the collector is gone, the broker restarted.
    collector.Stop();
    broker.Stop();
    broker.Start();
    const HqRun again = Hq(config, {"results", job, "--wait", "300"});
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(LineOf(again.out, "S3 ").find("refused"), std::string::npos) << again.out;
    EXPECT_NE(LineOf(again.out, "S3 ").find("bad signature"), std::string::npos) << again.out;

    const HqRun jobs = Hq(config, {"jobs"});
    ASSERT_EQ(jobs.code, 0) << jobs.err;
    const std::string line = LineOf(jobs.out, job);
    EXPECT_NE(line.find("maria"), std::string::npos) << jobs.out;
    EXPECT_NE(line.find("done 1"), std::string::npos) << jobs.out;
    EXPECT_NE(line.find("queued 1"), std::string::npos) << jobs.out;
    EXPECT_NE(line.find("refused 1"), std::string::npos) << jobs.out;
    const HqRun audit = Hq(config, {"audit"});
    std::vector<std::string> actions;
    std::istringstream lines(audit.out);
    for (std::string l; std::getline(lines, l);)
        if (l.find(job) != std::string::npos) actions.push_back(l);
    // Newest first: the store's refusal (the store speaks), then maria's push to all three.
    ASSERT_EQ(actions.size(), 2u) << audit.out;
    EXPECT_NE(actions[0].find("S3            refused"), std::string::npos) << actions[0];
    EXPECT_NE(actions[1].find("maria         push"), std::string::npos) << actions[1];
    EXPECT_NE(actions[1].find("S1,S2,S3"), std::string::npos) << actions[1];
}

TEST(HqJobs, ANotBeforeJobWaitsAtTheHeadOfficeInEachStoresTimeZoneUntilDispatchedAndCanBeCancelled) {
    TestBroker broker({"S1", "S2"});
    broker.Start();
    const std::string folder = FreshFolder("hq-schedule");
    std::string config = WriteHqConfig(broker, folder, broker.PasswordFile("hq"));
    {
        std::ifstream in(config);
        auto j = nlohmann::json::parse(in);
        j["stores"][0]["timeZone"] = "Europe/Berlin";
        j["stores"][1]["timeZone"] = "America/New_York";
        WriteText(config, j.dump(2));
    }
    TestStore s1(broker, "S1", {.scales = 1});
    s1.StartAgent();
    // 4 January of next year, 06:00 where each store is (winter time in both zones).
    const std::string year = std::to_string(std::stoi(chain::UtcNow().substr(0, 4)) + 1);
    const HqRun later = Hq(config, {"push", "--stores", "all", "--operator", "ida", "--not-before", year + "-01-04 06:00",
                                    "--expires", "10000", "ping"});
    ASSERT_EQ(later.code, 0) << later.err;
    const std::string job = later.out.substr(0, later.out.find('\n'));
    chain::JobRegistry registry(chain::ReadHqConfig(config).registry);
    const auto stores = registry.Stores(job);
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_EQ(stores[0].state, "scheduled");
    EXPECT_EQ(stores[0].due, year + "-01-04T05:00:00Z");  // Berlin: UTC+1 in January
    EXPECT_EQ(stores[1].due, year + "-01-04T11:00:00Z");  // New York: UTC-5
    // Not due: dispatch publishes nothing; cancelled, it never will.
    EXPECT_EQ(Hq(config, {"dispatch"}).out, "0 stores' jobs published\n");
    const HqRun cancel = Hq(config, {"cancel", job, "--operator", "ida"});
    EXPECT_EQ(cancel.code, 0) << cancel.err;
    EXPECT_EQ(cancel.out, "2 stores cancelled\n");
    EXPECT_EQ(registry.Stores(job)[0].state, "cancelled");
    EXPECT_EQ(registry.Stores(job)[1].state, "cancelled");
    EXPECT_EQ(Hq(config, {"dispatch"}).out, "0 stores' jobs published\n");

    // One whose time has passed goes at once and runs (the cancelled one never ran).
    const HqRun past = Hq(config, {"push", "--stores", "all", "--not-before", "2020-01-01 00:00", "ping"});
    ASSERT_EQ(past.code, 0) << past.err;
    const std::string pastJob = past.out.substr(0, past.out.find('\n'));
    EXPECT_EQ(registry.Stores(pastJob)[0].state, "queued");  // due already: published at once
    ASSERT_TRUE(WaitUntil([&] { return s1.Agent().JobsRun() == 1; }));

    // A scheduled job whose time came (its due time moved back here, as the clock would) goes
    // out at the next dispatch, once.
    const HqRun next = Hq(config,
                          {"push", "--stores", "all", "--not-before", year + "-01-04 06:00", "--expires", "10000", "ping"});
    ASSERT_EQ(next.code, 0) << next.err;
    const std::string nextJob = next.out.substr(0, next.out.find('\n'));
    {
        chain::SqliteFile db(chain::ReadHqConfig(config).registry, "test");
        chain::SqliteStatement move(db.Handle(),
                                    "UPDATE job_stores SET due = '2000-01-01T00:00:00Z' WHERE job = ? AND store = 'S1'",
                                    "test");
        move.Bind(1, nextJob).Step();
    }
    EXPECT_EQ(Hq(config, {"dispatch"}).out, "1 stores' jobs published\n");
    EXPECT_EQ(Hq(config, {"dispatch"}).out, "0 stores' jobs published\n");
    ASSERT_TRUE(WaitUntil([&] { return s1.Agent().JobsRun() == 2; }));
    EXPECT_EQ(registry.Stores(nextJob)[0].state, "queued");
    EXPECT_EQ(registry.Stores(nextJob)[1].state, "scheduled");
    // One whose expiry passed before it was due is never published.
    {
        chain::SqliteFile db(chain::ReadHqConfig(config).registry, "test");
        chain::SqliteStatement move(db.Handle(), "UPDATE jobs SET expires = '2000-01-01T00:01:00Z' WHERE id = ?", "test");
        move.Bind(1, nextJob).Step();
        chain::SqliteStatement due(db.Handle(), "UPDATE job_stores SET due = '2000-01-01T00:00:00Z' WHERE job = ?", "test");
        due.Bind(1, nextJob).Step();
    }
    EXPECT_EQ(Hq(config, {"dispatch"}).out, "0 stores' jobs published\n");
    EXPECT_EQ(registry.Stores(nextJob)[1].state, "expired");
    EXPECT_EQ(registry.Stores(nextJob)[0].state, "queued");  // published before: not taken back

    // Bad times and zones are refused before anything is recorded or published.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"push", "--stores", "all", "--not-before", "Monday 06:00", "ping"},
          std::vector<std::string>{"push", "--stores", "all", "--not-before", "2027-13-01 06:00", "ping"}}) {
        const HqRun bad = Hq(config, args);
        EXPECT_EQ(bad.code, 3) << bad.err;
    }
}

}  // namespace
}  // namespace kalto::test

namespace kalto::test {
namespace {

nlohmann::json PulledItems(const TestBroker& broker, const std::string& config, TestStore& store) {
    const HqRun pull = Hq(config, {"push", "--stores", "all", "items-pull"});
    EXPECT_EQ(pull.code, 0) << pull.err;
    const std::string job = pull.out.substr(0, pull.out.find('\n'));
    std::map<std::string, nlohmann::json> got;
    WaitUntil([&] {
        got = chain::GatherRetained(broker.HqConfig(), chain::ResultTopic(store.Id(), job, store.ScaleName(0)), 200, 5000);
        return !got.empty();
    });
    return got.empty() ? nlohmann::json() : got.begin()->second["records"];
}

double PriceOf(const nlohmann::json& items, int code) {
    for (const auto& i : items)
        if (i["LFCode"] == code) return i["UnitPrice"].get<double>();
    return -1;
}

std::string PushDone(const std::string& config, const std::vector<std::string>& args) {
    const HqRun push = Hq(config, args);
    EXPECT_EQ(push.code, 0) << push.err;
    const std::string job = push.out.substr(0, push.out.find('\n'));
    EXPECT_TRUE(WaitUntil([&] { return Hq(config, {"results", job, "--wait", "200"}).code == 0; })) << job;
    return job;
}

TEST(HqJobs, ARollbackRepublishesTheItemsTheJobReplacedFromTheRegistry) {
    TestBroker broker({"S1"});
    broker.Start();
    const std::string folder = FreshFolder("hq-rollback");
    const std::string config = WriteHqConfig(broker, folder, broker.PasswordFile("hq"));
    TestStore store(broker, "S1", {.scales = 1});
    store.StartAgent();
    WriteText(folder + "/monday.json",
              R"([{"LFCode": 1001, "Name": "Bananas", "UnitPrice": 1.0}, {"LFCode": 1002, "Name": "Apples", "UnitPrice": 2.0}])");
    WriteText(folder + "/tuesday.json", R"([{"LFCode": 1001, "Name": "Bananas", "UnitPrice": 9.99}])");
    const std::string monday = PushDone(config,
                                        {"push", "--stores", "all", "--operator", "ann", "items", folder + "/monday.json"});
    // Nothing before Monday's list to go back to: refused, nothing published.
    const HqRun none = Hq(config, {"push", "--rollback", monday, "--operator", "bob"});
    EXPECT_EQ(none.code, 3) << none.err;
    EXPECT_NE(none.err.find("nothing to roll back to"), std::string::npos) << none.err;

    const std::string tuesday = PushDone(config,
                                         {"push", "--stores", "all", "--operator", "ann", "items", folder + "/tuesday.json"});
    EXPECT_EQ(PriceOf(PulledItems(broker, config, store), 1001), 9.99);
    const std::string back = PushDone(config, {"push", "--rollback", tuesday, "--operator", "bob"});
    const auto items = PulledItems(broker, config, store);
    EXPECT_EQ(PriceOf(items, 1001), 1.0) << items.dump();
    EXPECT_EQ(PriceOf(items, 1002), 2.0) << items.dump();

    const HqRun jobs = Hq(config, {"jobs"});
    EXPECT_NE(LineOf(jobs.out, back).find("items (rollback)"), std::string::npos) << jobs.out;
    EXPECT_NE(LineOf(jobs.out, back).find("bob"), std::string::npos) << jobs.out;
    const HqRun audit = Hq(config, {"audit"});
    std::istringstream lines(audit.out);
    std::string rollbackLine;
    for (std::string l; std::getline(lines, l);)
        if (l.find(back) != std::string::npos) rollbackLine = l;
    EXPECT_NE(rollbackLine.find("bob           rollback"), std::string::npos) << audit.out;
}

}  // namespace
}  // namespace kalto::test

namespace kalto::test {
namespace {

std::vector<std::string> StatesOf(chain::JobRegistry& registry, const std::string& job) {
    std::vector<std::string> out;
    for (const auto& s : registry.Stores(job)) out.push_back(s.store + " " + s.state);
    return out;
}

TEST(HqJobs, ARolloutGoesWaveAfterWaveAndStopsWhenMoreStoresFailThanItAllows) {
    ThreeStores chain("hq-rollout", "S2");  // S2 refuses every job
    auto& [broker, folder, config, collector, s1, s2, s3] = chain;
    ASSERT_TRUE(collector.WaitConnected(15000)) << broker.Log();
    s1.StartAgent();
    s2.StartAgent();
    s3.StartAgent();
    chain::JobRegistry registry(chain::ReadHqConfig(config).registry);
    WriteText(folder + "/first.txt", "S1\n");
    WriteText(folder + "/bad-first.txt", "S2\n");
    WriteText(folder + "/rest.txt", "S3\n");

    // S1 first; S3 only once S1 finished.
    const HqRun good = Hq(config, {"push", "--groups", folder + "/first.txt," + folder + "/rest.txt", "--abort-after", "0",
                                   "--operator", "eva", "ping"});
    ASSERT_EQ(good.code, 0) << good.err;
    const std::string job = good.out.substr(0, good.out.find('\n'));
    EXPECT_EQ(StatesOf(registry, job), (std::vector<std::string>{"S1 queued", "S3 waiting"}));
    ASSERT_TRUE(WaitUntil([&] { return s1.Agent().JobsRun() == 1; }));
    EXPECT_EQ(s3.Agent().JobsRun(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Hq(config, {"dispatch"}).out == "1 stores' jobs published\n"; }));
    ASSERT_TRUE(WaitUntil([&] { return s3.Agent().JobsRun() == 1; }));
    EXPECT_EQ(Hq(config, {"results", job, "--wait", "300"}).code, 0);

    // S2 first refuses: more than 0 failed, so S1 and S3 never get it.
    const HqRun bad = Hq(config,
                         {"push", "--groups", folder + "/bad-first.txt," + folder + "/first.txt," + folder + "/rest.txt",
                          "--abort-after", "0", "--operator", "eva", "ping"});
    ASSERT_EQ(bad.code, 0) << bad.err;
    const std::string badJob = bad.out.substr(0, bad.out.find('\n'));
    ASSERT_TRUE(WaitUntil([&] { return registry.Stores(badJob)[1].state == "refused"; })) << registry.Stores(badJob)[1].state;
    EXPECT_EQ(Hq(config, {"dispatch"}).out, "0 stores' jobs published\n");
    EXPECT_EQ(StatesOf(registry, badJob), (std::vector<std::string>{"S1 cancelled", "S2 refused", "S3 cancelled"}));
    EXPECT_NE(registry.Stores(badJob)[0].reason.find("rollout stopped: 1 stores failed (more than 0)"), std::string::npos)
        << registry.Stores(badJob)[0].reason;
    EXPECT_EQ(s1.Agent().JobsRun(), 1);
    EXPECT_EQ(s3.Agent().JobsRun(), 1);
    const HqRun results = Hq(config, {"results", badJob, "--wait", "300"});
    EXPECT_EQ(results.code, 1);
    EXPECT_NE(LineOf(results.out, "S3 ").find("rollout stopped"), std::string::npos) << results.out;

    // A canary of one: the first target alone, then the rest.
    const HqRun canary = Hq(config, {"push", "--stores", "all", "--canary", "1", "ping"});
    ASSERT_EQ(canary.code, 0) << canary.err;
    EXPECT_EQ(StatesOf(registry, canary.out.substr(0, canary.out.find('\n'))),
              (std::vector<std::string>{"S1 queued", "S2 waiting", "S3 waiting"}));
}

}  // namespace
}  // namespace kalto::test

namespace kalto::test {
namespace {

TEST(HqJobs, DriftNamesTheScalesWhoseItemsDifferFromTheListTheyShouldHold) {
    TestBroker broker({"S1"});
    broker.Start();
    const std::string folder = FreshFolder("hq-drift");
    const std::string config = WriteHqConfig(broker, folder, broker.PasswordFile("hq"));
    TestStore store(broker, "S1", {.scales = 1});
    store.StartAgent();
    // No list pushed yet: nothing to compare with.
    HqRun drift = Hq(config, {"drift", "--wait", "30000"});
    EXPECT_EQ(drift.code, 1) << drift.out << drift.err;
    EXPECT_NE(LineOf(drift.out, "S1 ").find("no list"), std::string::npos) << drift.out;

    WriteText(folder + "/list.json",
              R"([{"LFCode": 1001, "Name": "Bananas", "UnitPrice": 1.0}, {"LFCode": 1002, "Name": "Apples", "UnitPrice": 2.0}])");
    PushDone(config, {"push", "--stores", "all", "items", folder + "/list.json"});
    drift = Hq(config, {"drift", "--wait", "30000"});
    EXPECT_EQ(drift.code, 0) << drift.out << drift.err;
    EXPECT_NE(LineOf(drift.out, "S1 ").find("in step"), std::string::npos) << drift.out;

    // Someone changes a price at the scale itself.
    WriteText(folder + "/local.json", R"([{"LFCode": 1002, "Name": "Apples", "UnitPrice": 3.33}])");
    std::ostringstream out, err;
    ASSERT_EQ(cli::RunKalto({"--udp", store.Scale(0).Target(), "plu", "push", folder + "/local.json"}, out, err), 0)
        << err.str();
    drift = Hq(config, {"drift", "--wait", "30000"});
    EXPECT_EQ(drift.code, 1) << drift.out;
    EXPECT_NE(LineOf(drift.out, "S1 ").find("drift"), std::string::npos) << drift.out;
    EXPECT_NE(drift.out.find("item 1002: UnitPrice is 3.33 on the scale, 2.0 in the file"), std::string::npos) << drift.out;
    EXPECT_EQ(drift.out.find("item 1001"), std::string::npos) << drift.out;
}

}  // namespace
}  // namespace kalto::test
