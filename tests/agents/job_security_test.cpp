// The agent's side of the security: a job whose signature is not the store's is refused,
// reported, and never reaches a scale.
#include <gtest/gtest.h>

#include <fstream>

#include "agents/test_store.hpp"
#include "chain_support/listener.hpp"
#include "tools/chain/job.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::test {
namespace {

std::string KeyOf(const TestBroker& broker, const std::string& store) {
    std::ifstream in(broker.JobKeyFile(store));
    std::string key;
    std::getline(in, key);
    return key;
}

TEST(AgentSecurity, AJobWithAWrongSignatureIsRefusedAndReported) {
    TestBroker broker({"S1", "S2"});
    broker.Start();
    TestStore store(broker, "S1", {.scales = 1});
    store.StartAgent();
    ASSERT_TRUE(WaitUntil([&] { return store.Agent().Connected(); }));
    Listener hq(broker, "hq", {chain::AllStores("results/#")});
    ASSERT_TRUE(hq.WaitConnected());

    chain::Job job;
    job.id = chain::NewJobId();
    job.store = "S1";
    job.kind = chain::JobKind::Hotkeys;
    job.data = nlohmann::json::parse(R"([{"Key":1,"PLU":1001}])");
    job.seq = chain::SequenceNow();
    job.expires = chain::UtcIn(3600);
    const auto framesBefore = store.Scale(0).ReceivedCount();
    // Signed with another store's key, then with no key known to anyone.
    ASSERT_TRUE(hq.PublishAcked(chain::JobTopic("S1"), chain::EncodeJob(job, KeyOf(broker, "S2"))));
    ASSERT_TRUE(hq.PublishAcked(chain::JobTopic("S1"), chain::EncodeJob(job, "guessed")));
    ASSERT_TRUE(hq.WaitUntil([](const std::vector<Received>& got) { return got.size() >= 2; }));
    for (const auto& r : hq.All()) {
        EXPECT_EQ(r.topic, chain::ResultTopic("S1", "_refused", chain::WholeJob));
        const auto report = nlohmann::json::parse(r.payload);
        EXPECT_EQ(report.value("error", std::string()), "bad signature");
        EXPECT_EQ(report.value("job", std::string()), "");  // an unsigned id is not repeated
    }
    EXPECT_EQ(store.Agent().JobsRefused(), 2);
    EXPECT_EQ(store.Agent().JobsRun(), 0);
    EXPECT_EQ(store.Scale(0).ReceivedCount(), framesBefore);

    // The same job with the store's own key runs.
    ASSERT_TRUE(hq.PublishAcked(chain::JobTopic("S1"), chain::EncodeJob(job, KeyOf(broker, "S1"))));
    ASSERT_TRUE(hq.WaitUntil([&](const std::vector<Received>& got) {
        for (const auto& r : got)
            if (r.topic == chain::ResultTopic("S1", job.id, "scale1")) return true;
        return false;
    }));
    EXPECT_EQ(store.Agent().JobsRun(), 1);
    EXPECT_GT(store.Scale(0).ReceivedCount(), framesBefore);
}

}  // namespace
}  // namespace kalto::test
