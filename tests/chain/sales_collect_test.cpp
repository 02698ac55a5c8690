// The head office's sales collection: each batch lands in one file once, also when it comes
// twice, while the collector was away, or across a broker restart; a batch that names another
// store than its topic is not taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "chain_support/listener.hpp"
#include "chain_support/test_broker.hpp"
#include "tools/chain/hq_collect.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::test {
namespace {

std::string Batch(const std::string& store, const std::string& scale, int number, std::initializer_list<int> codes) {
    nlohmann::json records = nlohmann::json::array();
    for (int c : codes) {
        nlohmann::json sale;
        sale["LFCode"] = c;
        records.push_back(sale);
    }
    nlohmann::json b;
    b["batch"] = store + "/" + scale + "/" + std::to_string(number);
    b["store"] = store;
    b["scale"] = scale;
    b["number"] = number;
    b["records"] = records;
    return b.dump();
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool WaitCount(const chain::SalesCollector& c, int64_t messages) {
    for (int i = 0; i < 600; ++i) {
        if (c.BatchesWritten() + c.Duplicates() + c.Rejected() >= messages) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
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
        ASSERT_TRUE(s1.PublishAcked(chain::SalesTopic("S1"), Batch("S1", "deli1", 1, {101, 102})));
        ASSERT_TRUE(s1.PublishAcked(chain::SalesTopic("S1"), Batch("S1", "deli1", 1, {101, 102})));  // sent again
        ASSERT_TRUE(s1.PublishAcked(chain::SalesTopic("S1"), Batch("S1", "deli2", 1, {201})));
        // A batch naming another store on S1's topic.
        ASSERT_TRUE(s1.PublishAcked(chain::SalesTopic("S1"), Batch("S2", "deli1", 1, {999})));
    }
    broker.Stop();
    broker.Start();
    chain::SalesCollector collector(hq, folder);
    collector.Start();
    ASSERT_TRUE(WaitCount(collector, 4)) << broker.Log();
    {
        Listener s1(broker, "S1", {});
        ASSERT_TRUE(s1.WaitConnected());
        ASSERT_TRUE(s1.PublishAcked(chain::SalesTopic("S1"), Batch("S1", "deli1", 2, {103})));
    }
    ASSERT_TRUE(WaitCount(collector, 5));
    EXPECT_EQ(collector.BatchesWritten(), 3);
    EXPECT_EQ(collector.SalesWritten(), 4);
    EXPECT_EQ(collector.Duplicates(), 1);
    EXPECT_EQ(collector.Rejected(), 1);
    EXPECT_EQ(Lines(chain::BatchFilePath(folder, "S1", "deli1", 1)),
              (std::vector<std::string>{R"({"LFCode":101})", R"({"LFCode":102})"}));
    EXPECT_EQ(Lines(chain::BatchFilePath(folder, "S1", "deli2", 1)), std::vector<std::string>{R"({"LFCode":201})"});
    EXPECT_EQ(Lines(chain::BatchFilePath(folder, "S1", "deli1", 2)), std::vector<std::string>{R"({"LFCode":103})"});
    EXPECT_FALSE(std::filesystem::exists(folder + "/S2"));
    // Nothing half-written is left beside the files.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder + "/S1")) {
        EXPECT_EQ(e.path().extension(), ".jsonl") << e.path();
        ++files;
    }
    EXPECT_EQ(files, 3);
}

}  // namespace
}  // namespace kalto::test
