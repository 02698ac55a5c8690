// The head office's sales collection: each batch lands in one file once, also when it comes
// twice, while the collector was away, or across a broker restart; a batch that names another
// store than its topic, is not signed with the store's key, comes from a scale the store did
// not declare or is too large is not taken; one whose content differs from what the folder
// holds under its id is kept beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "chain_support/listener.hpp"
#include "chain_support/test_broker.hpp"
#include "tools/chain/batch.hpp"
#include "tools/chain/chain_error.hpp"
#include "tools/chain/hq_collect.hpp"
#include "tools/chain/topics.hpp"
#include "support/wait_until.hpp"

namespace kalto::test {
namespace {

constexpr const char* OutboxId = "0123456789abcdef";

std::string KeyOf(const TestBroker& broker, const std::string& store) {
    return chain::ReadKeyRing(broker.JobKeyFile(store)).Signing().secret;
}

// A batch as an agent of `store` with the outbox OutboxId sends it, signed with `key`.
std::string Batch(const std::string& key, const std::string& store, const std::string& scale, int number,
                  std::initializer_list<int> codes) {
    chain::SalesBatch b;
    b.scale = scale;
    b.number = number;
    b.id = store + "/" + scale + "/" + OutboxId + "-" + std::to_string(number);
    for (int c : codes) b.records.push_back(nlohmann::json{{"LFCode", c}}.dump());
    return chain::EncodeBatch(store, OutboxId, b, chain::KeyRing({key}).Signing());
}

std::string FileOf(const std::string& folder, const std::string& store, const std::string& scale, int number) {
    chain::ReceivedBatch b;
    b.store = store;
    b.scale = scale;
    b.outbox = OutboxId;
    b.number = number;
    return chain::BatchFilePath(folder, b);
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool WaitCount(const chain::SalesCollector& c, int64_t messages) {
    return WaitUntil([&] { return c.BatchesWritten() + c.Duplicates() + c.Rejected() >= messages; });
}

TEST(SalesCollect, WritesEachBatchOnceIncludingWhatCameWhileAwayAndAcrossABrokerRestart) {
    TestBroker broker({"S1", "S2"});
    broker.Start();
    const std::string folder = FreshFolder("collect");
    const auto hq = broker.HqConfig();
    {
        // The first run makes the collector's session; then it is away.
        chain::SalesCollector first(hq, folder);
        first.Start();
        ASSERT_TRUE(first.WaitConnected(15000)) << broker.Log();
        first.Stop();
    }
    {
        Listener s1(broker, "S1", {});
        ASSERT_TRUE(s1.WaitConnected());
        const std::string key = KeyOf(broker, "S1");
        ASSERT_TRUE(s1.PublishAcked(chain::SalesTopic("S1"), Batch(key, "S1", "scale1", 1, {101, 102})));
        ASSERT_TRUE(s1.PublishAcked(chain::SalesTopic("S1"), Batch(key, "S1", "scale1", 1, {101, 102})));  // sent again
        ASSERT_TRUE(s1.PublishAcked(chain::SalesTopic("S1"), Batch(key, "S1", "scale2", 1, {201})));
        // A batch naming another store on S1's topic.
        ASSERT_TRUE(s1.PublishAcked(chain::SalesTopic("S1"), Batch(key, "S2", "scale1", 1, {999})));
    }
    broker.Stop();
    broker.Start();
    chain::SalesCollector collector(hq, folder);
    collector.Start();
    ASSERT_TRUE(WaitCount(collector, 4)) << broker.Log();
    {
        Listener s1(broker, "S1", {});
        ASSERT_TRUE(s1.WaitConnected());
        ASSERT_TRUE(s1.PublishAcked(chain::SalesTopic("S1"), Batch(KeyOf(broker, "S1"), "S1", "scale1", 2, {103})));
    }
    ASSERT_TRUE(WaitCount(collector, 5));
    EXPECT_EQ(collector.BatchesWritten(), 3);
    EXPECT_EQ(collector.SalesWritten(), 4);
    EXPECT_EQ(collector.Duplicates(), 1);
    EXPECT_EQ(collector.Rejected(), 1);
    EXPECT_EQ(Lines(FileOf(folder, "S1", "scale1", 1)), (std::vector<std::string>{R"({"LFCode":101})", R"({"LFCode":102})"}));
    EXPECT_EQ(Lines(FileOf(folder, "S1", "scale2", 1)), std::vector<std::string>{R"({"LFCode":201})"});
    EXPECT_EQ(Lines(FileOf(folder, "S1", "scale1", 2)), std::vector<std::string>{R"({"LFCode":103})"});
    EXPECT_FALSE(std::filesystem::exists(folder + "/S2"));
    // Nothing half-written is left beside the files.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder + "/S1")) {
        EXPECT_EQ(e.path().extension(), ".jsonl") << e.path();
        ++files;
    }
    EXPECT_EQ(files, 3);
}

// With S1's broker password but not its key, nobody gets a batch written: not a forged one
// under the id of a real one (which is then still taken), not one of a scale S1 never declared,
// not one too large. And a batch whose id the folder holds with other sales (an outbox that
// gives ids again) is kept beside it, not dropped as a duplicate.
TEST(SalesCollect, TakesOnlyTheStoresSignedBatchesOfItsScalesAndKeepsBothOfTwoUnderOneId) {
    TestBroker broker({"S1", "S2"});
    broker.Start();
    const std::string folder = FreshFolder("collect-checks");
    auto hq = broker.HqConfig();
    hq.maxBatchBytes = 64 * 1024;
    chain::SalesCollector collector(hq, folder);
    collector.Start();
    ASSERT_TRUE(collector.WaitConnected(15000)) << broker.Log();
    // A second collector on the same folder does not start.
    EXPECT_THROW(chain::SalesCollector(hq, folder), chain::ChainError);
    const std::string key = KeyOf(broker, "S1");
    Listener s1(broker, "S1", {});
    ASSERT_TRUE(s1.WaitConnected());
    auto unsignedBatch = [&] {
        auto j = nlohmann::json::parse(Batch(key, "S1", "scale1", 1, {666}));
        j["hmac"] = std::string(64, '0');
        return j.dump();
    };
    std::vector<int> bulk(4000, 7);
    chain::SalesBatch big;
    big.scale = "scale1";
    big.number = 9;
    big.id = std::string("S1/scale1/") + OutboxId + "-9";
    for (int c : bulk) big.records.push_back(nlohmann::json{{"LFCode", c}, {"Name", std::string(20, 'x')}}.dump());
    const struct {
        const char* what;
        std::string payload;
    } forged[] = {
        {"a forged batch under the id of the real one", unsignedBatch()},
        {"signed with another store's key", Batch(KeyOf(broker, "S2"), "S1", "scale1", 1, {667})},
        {"a scale the store did not declare", Batch(key, "S1", "deli9", 1, {668})},
        {"larger than the cap", chain::EncodeBatch("S1", OutboxId, big, chain::KeyRing({key}).Signing())},
        {"not a batch at all", R"({"batch":"S1/scale1/1","store":"S1","scale":"scale1","number":1,"records":[]})"},
    };
    for (const auto& f : forged) ASSERT_TRUE(s1.PublishAcked(chain::SalesTopic("S1"), f.payload)) << f.what;
    ASSERT_TRUE(WaitCount(collector, 5));
    EXPECT_EQ(collector.Rejected(), 5);
    EXPECT_EQ(collector.BatchesWritten(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "/S1"));

    ASSERT_TRUE(s1.PublishAcked(chain::SalesTopic("S1"), Batch(key, "S1", "scale1", 1, {101})));
    ASSERT_TRUE(WaitCount(collector, 6));
    EXPECT_EQ(Lines(FileOf(folder, "S1", "scale1", 1)), std::vector<std::string>{R"({"LFCode":101})"});
    // The same id with other sales, twice: kept once beside the first.
    ASSERT_TRUE(s1.PublishAcked(chain::SalesTopic("S1"), Batch(key, "S1", "scale1", 1, {102, 103})));
    ASSERT_TRUE(s1.PublishAcked(chain::SalesTopic("S1"), Batch(key, "S1", "scale1", 1, {102, 103})));
    ASSERT_TRUE(WaitCount(collector, 7) && WaitUntil([&] { return collector.Duplicates() >= 1; }) &&
                collector.Duplicates() == 1);
    EXPECT_EQ(collector.Conflicts(), 1);
    std::multiset<std::string> all;
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder + "/S1")) {
        ++files;
        for (const auto& line : Lines(e.path().string())) all.insert(line);
    }
    EXPECT_EQ(files, 2);
    EXPECT_EQ(all, (std::multiset<std::string>{R"({"LFCode":101})", R"({"LFCode":102})", R"({"LFCode":103})"}));
    EXPECT_EQ(Lines(FileOf(folder, "S1", "scale1", 1)), std::vector<std::string>{R"({"LFCode":101})"});
}

}  // namespace
}  // namespace kalto::test
