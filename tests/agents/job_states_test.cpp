// A job's states before its results, as the store reports them (signed): delivered when it is in
// the agent's outbox, running when it started; `hq cancel` takes back a job the store has not
// started (a signed cancel the agent honours and reports), and says so, exit 1, for one that
// runs or ran.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "agents/hq_run.hpp"
#include "agents/test_store.hpp"
#include "tools/chain/hq_collect.hpp"
#include "tools/chain/hq_query.hpp"
#include "tools/chain/job_registry.hpp"
#include "tools/chain/job_state.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::test {
namespace {

std::string JobOf(const HqRun& push) { return push.out.substr(0, push.out.find('\n')); }

// Holds the scale's answer to a login until released (the agent waits: its interval is long).
struct HeldLogin {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = true;
    int held = 0;
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        holding = false;
        changed.notify_all();
    }
};

TEST(JobStates, DeliveredAndRunningShowBeforeTheResultsAndOnlyAJobNotStartedIsCancelled) {
    TestBroker broker({"S1"});
    broker.Start();
    const std::string folder = FreshFolder("job-states");
    const std::string config = WriteHqConfig(broker, folder, broker.PasswordFile("hq"));
    TestStore store(broker, "S1", {.scales = 1});
    {
        // One attempt with a minute's wait: the held login keeps the job running until released.
        std::ifstream in(store.ConfigPath());
        auto j = nlohmann::json::parse(in);
        j["scales"][0]["options"] = "interval=60000;retries=0";
        WriteText(store.ConfigPath(), j.dump(2));
    }
    store.StartAgent();
    auto held = std::make_shared<HeldLogin>();
    {
        auto lock = store.Scale(0).scale.Lock();
        store.Scale(0).scale.On(14, 1, [held](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> {
            std::unique_lock<std::mutex> hold(held->mutex);
            ++held->held;
            held->changed.notify_all();
            held->changed.wait(hold, [&] { return !held->holding; });
            return std::nullopt;  // the scale's own answer
        });
    }
    struct ReleaseAtEnd {
        std::shared_ptr<HeldLogin> h;
        ~ReleaseAtEnd() { h->Release(); }
    } releaseAtEnd{held};
    chain::JobRegistry registry(chain::ReadHqConfig(config).registry);
    // The head office's collector notes the states as they come (checked with the store's key).
    chain::SalesCollector collector(chain::ReadHqConfig(config), folder + "/sales");
    collector.Start();
    ASSERT_TRUE(collector.WaitConnected(15000)) << broker.Log();

    const std::string first = JobOf(Hq(config, {"push", "--stores", "all", "ping"}));
    {
        std::unique_lock<std::mutex> hold(held->mutex);
        ASSERT_TRUE(held->changed.wait_for(hold, std::chrono::seconds(60), [&] { return held->held == 1; }));
    }
    ASSERT_TRUE(WaitUntil([&] { return registry.Stores(first)[0].state == "running"; })) << registry.Stores(first)[0].state;
    HqRun results;
    ASSERT_TRUE(WaitUntil([&] {
        results = Hq(config, {"results", first, "--wait", "300"});
        return LineOf(results.out, "S1 ").find("running") != std::string::npos;
    })) << results.out
        << results.err;
    EXPECT_EQ(results.code, 1) << "a running job is not done";
    EXPECT_EQ(registry.Stores(first)[0].state, "running");

    // A second job waits behind the first: delivered, not running.
    const std::string second = JobOf(Hq(config, {"push", "--stores", "all", "ping"}));
    ASSERT_TRUE(WaitUntil([&] {
        results = Hq(config, {"results", second, "--wait", "300"});
        return LineOf(results.out, "S1 ").find("delivered") != std::string::npos;
    })) << results.out
        << results.err;
    EXPECT_NE(LineOf(Hq(config, {"jobs"}).out, second).find("delivered 1"), std::string::npos) << Hq(config, {"jobs"}).out;

    // The running one is not cancelled; the delivered one is, at the store, before it runs.
    const HqRun running = Hq(config, {"cancel", first, "--operator", "lou"});
    EXPECT_EQ(running.code, 1) << running.out << running.err;
    EXPECT_EQ(running.out, "0 stores cancelled\n");
    EXPECT_NE(running.err.find("S1: not cancelled: running"), std::string::npos) << running.err;
    const HqRun waiting = Hq(config, {"cancel", second, "--operator", "lou", "--wait", "30000"});
    EXPECT_EQ(waiting.code, 0) << waiting.out << waiting.err;
    EXPECT_EQ(waiting.out, "1 stores cancelled\n") << waiting.err;
    EXPECT_EQ(registry.Stores(second)[0].state, "cancelled");

    held->Release();
    ASSERT_TRUE(WaitUntil([&] { return Hq(config, {"results", first, "--wait", "300"}).code == 0; }));
    EXPECT_EQ(registry.Stores(first)[0].state, "done");
    // The cancelled one never ran, and says so in its results.
    ASSERT_TRUE(WaitUntil([&] { return store.Agent().JobsRun() >= 1; }));
    results = Hq(config, {"results", second, "--wait", "300"});
    EXPECT_EQ(results.code, 1);
    EXPECT_NE(LineOf(results.out, "S1 ").find("cancelled"), std::string::npos) << results.out;
    EXPECT_NE(LineOf(results.out, "S1 ").find("by the head office"), std::string::npos) << results.out;
    // A job that ran cannot be cancelled either.
    const HqRun done = Hq(config, {"cancel", first});
    EXPECT_EQ(done.code, 1);
    EXPECT_NE(done.err.find("S1: not cancelled: done"), std::string::npos) << done.err;
    // A ping later runs: the agent goes on, and ran exactly the first job and that one.
    const std::string third = JobOf(Hq(config, {"push", "--stores", "all", "ping"}));
    ASSERT_TRUE(WaitUntil([&] { return Hq(config, {"results", third, "--wait", "300"}).code == 0; }));
    EXPECT_EQ(store.Agent().JobsRun(), 2);
    const HqRun audit = Hq(config, {"audit"});
    EXPECT_NE(audit.out.find("lou           cancel"), std::string::npos) << audit.out;
}

TEST(JobStates, AStateIsTakenOnlyWithTheStoresSignatureForItsOwnTopic) {
    const chain::KeyRing keys({std::string(64, 'k')});
    const chain::KeyRing other({std::string(64, 'o')});
    const std::string good = chain::EncodeJobState({"S1", "J1", "running", "2027-01-01T00:00:00Z", ""}, keys.Signing());
    struct Case {
        const char* what;
        std::string store, job, payload;
        const chain::KeyRing* keys;
        const char* why;  // "" when taken
    };
    nlohmann::json tampered = nlohmann::json::parse(good);
    tampered["body"] = std::string(tampered["body"]).replace(tampered["body"].get<std::string>().find("running"), 7, "deliver");
    const std::vector<Case> cases = {
        {"signed, its own topic", "S1", "J1", good, &keys, ""},
        {"another store's key", "S1", "J1", good, &other, "bad signature"},
        {"the body changed", "S1", "J1", tampered.dump(), &keys, "bad signature"},
        {"another store's topic", "S2", "J1", good, &keys, "names another store or job"},
        {"another job's topic", "S1", "J2", good, &keys, "names another store or job"},
        {"an unknown state", "S1", "J1", chain::EncodeJobState({"S1", "J1", "done", "", ""}, keys.Signing()), &keys,
         "unknown state"},
        {"not an envelope", "S1", "J1", R"({"state":"running"})", &keys, "not a signed state"},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto r = chain::VerifyJobState(c.store, c.job, c.payload, *c.keys, why);
        EXPECT_EQ(r.has_value(), std::string(c.why).empty()) << c.what << ": " << why;
        if (!r) EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        else EXPECT_EQ(r->state, "running") << c.what;
    }
    EXPECT_EQ(chain::JobOfStateTopic(chain::StateTopic("S1", "J1")), "J1");
    EXPECT_EQ(chain::JobOfStateTopic(chain::ResultTopic("S1", "J1", "x")), "");
}

}  // namespace
}  // namespace kalto::test
