// The head office's sales database end to end: a store's scales' sales reach PostgreSQL through
// the agent, the broker and the collector, and `hq sales` answers by store, scale and day.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "agents/hq_run.hpp"
#include "agents/test_store.hpp"
#include "chain_support/test_postgres.hpp"
#include "tools/chain/chain_commands.hpp"
#include "tools/chain/hq_collect.hpp"
#include "tools/chain/sales_db.hpp"

namespace kalto::test {
namespace {

// getline drops the final newline without adding an empty entry, so a CSV of one header and five
// rows gives exactly six lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(HqSales, AStoresSalesReachPostgresOnceAndHqSalesAnswersByStoreAndScale) {
    TestPostgres postgres;
    postgres.CreateDatabase("hq");
    const std::string url = postgres.Url("hq");
    TestBroker broker({"S1"});
    broker.Start();
    TestStore store(broker, "S1", {.scales = 2});
    const auto onFirst = store.AddSales(0, 3);
    const auto onSecond = store.AddSales(1, 2);
    const std::string folder = FreshFolder("hq-sales");
    const std::string config = WriteHqConfig(broker, folder, broker.PasswordFile("hq"));

    // The collector is connected before the agent starts, so it is already listening when the
    // first batch is published. It writes to the same database that `hq sales` later reads through
    // `--db`.
    chain::SalesCollector collector(broker.HqConfig(), chain::OpenSalesDatabase(url));
    collector.Start();
    ASSERT_TRUE(collector.WaitConnected(15000)) << broker.Log();
    store.StartAgent();
    const HqRun push = Hq(config, {"push", "--stores", "all", "sales"});
    ASSERT_EQ(push.code, 0) << push.err;
    // Three sales on the first scale and two on the second make five. The wait is needed because a
    // push that returns 0 does not mean the rows are written yet.
    ASSERT_TRUE(WaitUntil([&] { return collector.SalesWritten() == 5; })) << collector.SalesWritten();
    // One batch for each scale, as a batch id names a single scale.
    EXPECT_EQ(collector.BatchesWritten(), 2);
    EXPECT_TRUE(WaitUntil([&] { return collector.Receipts() >= 2; }));

    const HqRun csv = Hq(config, {"sales", "--db", url, "--store", "S1", "--format", "csv"});
    ASSERT_EQ(csv.code, 0) << csv.err;
    const auto lines = Lines(csv.out);
    ASSERT_EQ(lines.size(), 6u) << csv.out;
    EXPECT_EQ(lines[0].rfind("Store,Scale,Batch,LFCode,Name,SaleTime,", 0), 0u) << lines[0];
    // A multiset compares the codes whatever the row order, yet still counts an item sold twice,
    // so a sale stored twice would show.
    std::multiset<int> items;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::istringstream cells(lines[i]);
        std::string storeId, scale, batch, code;
        // Splitting at bare commas is enough here: the four cells read all come before Name, the
        // free text that could hold a comma.
        std::getline(cells, storeId, ',');
        std::getline(cells, scale, ',');
        std::getline(cells, batch, ',');
        std::getline(cells, code, ',');
        EXPECT_EQ(storeId, "S1");
        // The id must carry the row's own store and scale, as in `S1/scale1/...`.
        EXPECT_EQ(batch.rfind("S1/" + scale + "/", 0), 0u) << lines[i];
        items.insert(std::stoi(code));
    }
    std::multiset<int> expected(onFirst.begin(), onFirst.end());
    expected.insert(onSecond.begin(), onSecond.end());
    EXPECT_EQ(items, expected);

    // No `--store` here, so the scale filter alone must leave out the first scale's three sales.
    const HqRun json = Hq(config, {"sales", "--db", url, "--scale", store.ScaleName(1), "--format", "json"});
    ASSERT_EQ(json.code, 0) << json.err;
    const auto records = nlohmann::json::parse(json.out);
    ASSERT_EQ(records.size(), 2u) << json.out;
    std::multiset<int> second;
    for (const auto& r : records) {
        EXPECT_EQ(r["Scale"], store.ScaleName(1));
        second.insert(r["LFCode"].get<int>());
    }
    EXPECT_EQ(second, std::multiset<int>(onSecond.begin(), onSecond.end()));

    // A day written with dots is a usage error with exit code 2, not an empty answer with 0.
    const HqRun badDay = Hq(config, {"sales", "--db", url, "--day", "21.12.2026"});
    EXPECT_EQ(badDay.code, 2) << badDay.err;
}

}  // namespace
}  // namespace kalto::test
