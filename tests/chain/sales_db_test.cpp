// The head office's sales database, SQLite and a real PostgreSQL server alike: one row per sale
// with store, scale and batch; a batch that comes again changes nothing; queries by store,
// scale and day; the collector's receipt goes out only for a batch that is stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "chain_support/listener.hpp"
#include "chain_support/test_broker.hpp"
#include "chain_support/test_postgres.hpp"
#include "tools/chain/chain_error.hpp"
#include "tools/chain/hq_collect.hpp"
#include "tools/chain/receipt.hpp"
#include "tools/chain/batch.hpp"
#include "tools/chain/sales_db.hpp"
#include "tools/chain/sales_db_backends.hpp"
#include "tools/chain/topics.hpp"
#include "support/wait_until.hpp"

namespace kalto::test {
namespace {

using Ordered = nlohmann::ordered_json;

Ordered Sale(int lfCode, const std::string& time, double total) {
    return Ordered{{"LFCode", lfCode},  {"Name", "Item " + std::to_string(lfCode)},
                   {"SaleTime", time},  {"Quantity", 1},
                   {"Weight", 0.512},   {"WeightUnit", 1},
                   {"UnitPrice", 4.99}, {"TotalPrice", total},
                   {"Rebate", 0},       {"Clerk", 3},
                   {"UserID", 0},       {"OnlineTime", time}};
}

chain::ReceivedBatch Batch(const std::string& store, const std::string& scale, int64_t number, std::vector<Ordered> sales) {
    chain::ReceivedBatch b;
    b.store = store;
    b.scale = scale;
    b.number = number;
    b.id = store + "/" + scale + "/" + std::to_string(number);
    b.records = Ordered::array();
    for (auto& s : sales) b.records.push_back(std::move(s));
    return b;
}

std::vector<std::string> Keys(const std::vector<chain::SaleRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.batch + "#" + std::to_string(r.seq) + ":" + r.record["LFCode"].dump());
    return out;
}

// Each case gets a database of its kind: a fresh SQLite file, or a fresh database on a
// PostgreSQL server the case starts (a server that does not start fails the case).
class SalesDatabase : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "postgresql") {
            server = std::make_unique<TestPostgres>();
            server->CreateDatabase("sales");
            where = server->Url("sales");
        } else {
            where = FreshFolder("salesdb") + "/sales.db";
        }
    }
    std::unique_ptr<chain::SalesDatabase> Open() { return chain::OpenSalesDatabase(where); }

    std::unique_ptr<TestPostgres> server;
    std::string where;
};

// An outbox restored from a backup gives a batch id again, with other sales: they are kept
// beside the first batch of that id (once, however often they come), never dropped.
TEST_P(SalesDatabase, KeepsABatchWithOtherSalesUnderATakenIdBesideTheFirst) {
    auto db = Open();
    const auto first = Batch("S001", "deli1", 7, {Sale(1001, "2026-12-21 09:15", 2.55)});
    const auto other = Batch("S001", "deli1", 7, {Sale(9999, "2026-12-21 10:00", 9.99), Sale(9998, "2026-12-21 10:01", 1)});
    ASSERT_EQ(db->AddBatch(first), chain::Stored);
    EXPECT_EQ(db->AddBatch(other), chain::KeptBeside);
    EXPECT_EQ(db->AddBatch(other), chain::Duplicate);
    EXPECT_EQ(db->AddBatch(first), chain::Duplicate);
    EXPECT_EQ(db->CountSales(), 3);
    const std::string beside = chain::BesideId(other);
    EXPECT_EQ(beside.rfind("S001/deli1/7.", 0), 0u) << beside;
    EXPECT_EQ(Keys(db->Query({})), (std::vector<std::string>{"S001/deli1/7#0:1001", beside + "#0:9999", beside + "#1:9998"}));
}

TEST_P(SalesDatabase, StoresEachBatchOnceWithEveryFieldAndARedeliveryChangesNothing) {
    auto db = Open();
    const auto first = Batch("S001", "deli1", 7, {Sale(1001, "2026-12-21 09:15", 2.55), Sale(1002, "2026-12-21 09:16", 1.25)});
    EXPECT_TRUE(db->AddBatch(first));
    EXPECT_EQ(db->CountSales(), 2);
    // The same batch again (a lost receipt): no change.
    EXPECT_EQ(db->AddBatch(first), chain::Duplicate);
    EXPECT_EQ(db->CountSales(), 2);
    db.reset();

    // Reopened (a restarted collector): the batch is still known, the fields are as they came.
    db = Open();
    EXPECT_FALSE(db->AddBatch(first));
    const auto rows = db->Query({});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].store, "S001");
    EXPECT_EQ(rows[0].scale, "deli1");
    EXPECT_EQ(rows[0].batch, "S001/deli1/7");
    EXPECT_EQ(rows[0].seq, 0);
    EXPECT_EQ(rows[0].record, first.records[0]);
    EXPECT_EQ(rows[1].record, first.records[1]);
    EXPECT_EQ(rows[1].record.dump(), first.records[1].dump());  // the fields' order too
}

TEST_P(SalesDatabase, QueriesByStoreScaleAndDayInTheOrderOfTheBatches) {
    auto db = Open();
    ASSERT_TRUE(db->AddBatch(Batch("S002", "deli1", 1, {Sale(21, "2026-12-21 08:00", 1)})));
    ASSERT_TRUE(db->AddBatch(Batch("S001", "deli2", 1, {Sale(11, "2026-12-20 23:59", 1), Sale(12, "2026-12-21 00:00", 1)})));
    ASSERT_TRUE(db->AddBatch(Batch("S001", "deli1", 10, {Sale(13, "2026-12-22 07:00", 1)})));
    ASSERT_TRUE(db->AddBatch(Batch("S001", "deli1", 9, {Sale(14, "", 1)})));  // a scale without a clock
    ASSERT_TRUE(db->AddBatch(Batch("S001", "deli1", 2, Ordered::array().get<std::vector<Ordered>>())));  // empty
    struct Case {
        chain::SalesQuery query;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {{}, {"S001/deli1/9#0:14", "S001/deli1/10#0:13", "S001/deli2/1#0:11", "S001/deli2/1#1:12", "S002/deli1/1#0:21"}},
        {{"S001", "", "", ""}, {"S001/deli1/9#0:14", "S001/deli1/10#0:13", "S001/deli2/1#0:11", "S001/deli2/1#1:12"}},
        {{"S001", "deli2", "", ""}, {"S001/deli2/1#0:11", "S001/deli2/1#1:12"}},
        {{"", "", "2026-12-21", "2026-12-21"}, {"S001/deli2/1#1:12", "S002/deli1/1#0:21"}},
        {{"", "", "2026-12-21", ""}, {"S001/deli1/10#0:13", "S001/deli2/1#1:12", "S002/deli1/1#0:21"}},
        {{"", "", "", "2026-12-20"}, {"S001/deli2/1#0:11"}},
        {{"S001' OR '1'='1", "", "", ""}, {}},  // a value is a value, never SQL
        {{"S003", "", "", ""}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Keys(db->Query(c.query)), c.expected)
            << c.query.store << "|" << c.query.scale << "|" << c.query.dayFrom << "|" << c.query.dayTo;
}

INSTANTIATE_TEST_SUITE_P(Backends, SalesDatabase, testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(SalesDatabaseOpen, AServerThatIsNotThereIsALocalFailureNamingNoSecret) {
    const std::string folder = FreshFolder("nopg");
    try {
        chain::OpenSalesDatabase("postgresql:///sales?host=" + folder + "&user=kalto&password=TopSecret1");
        FAIL() << "opened a database without a server";
    } catch (const chain::ChainError& e) {
        EXPECT_EQ(e.Kind(), chain::Failure::Local);
        EXPECT_EQ(std::string(e.what()).find("TopSecret1"), std::string::npos) << e.what();
    }
}

// A store that throws for the batches it is told to, to see the receipts.
class FailingStore : public chain::BatchStore {
public:
    explicit FailingStore(std::unique_ptr<chain::SalesDatabase> db) : db(std::move(db)) {}
    chain::BatchAdded AddBatch(const chain::ReceivedBatch& batch) override {
        ++calls;
        if (failing) throw chain::ChainError("sales database: disk full", chain::Failure::Local);
        return db->AddBatch(batch);
    }
    std::unique_ptr<chain::SalesDatabase> db;
    std::atomic<bool> failing{true};
    std::atomic<int> calls{0};
};

// The batch as its store's agent sends it, signed with the store's key.
std::string BatchMessage(const chain::ReceivedBatch& b, const std::string& key) {
    chain::SalesBatch s;
    s.id = b.id;
    s.scale = b.scale;
    s.number = b.number;
    for (const auto& r : b.records) s.records.push_back(r.dump());
    return chain::EncodeBatch(b.store, b.outbox, s, chain::KeyRing({key}).Signing());
}

TEST(SalesCollectDatabase, ReceiptsGoOnlyForStoredBatchesAndARedeliveryIsReceiptedWithoutASecondRow) {
    TestBroker broker({"S1"});
    broker.Start();
    const auto hq = broker.HqConfig();
    const std::string key = [&] {
        std::ifstream in(broker.JobKeyFile("S1"));
        std::string k;
        std::getline(in, k);
        return k;
    }();
    auto owned = std::make_unique<FailingStore>(chain::OpenSalesDatabase(FreshFolder("collectdb") + "/sales.db"));
    FailingStore* store = owned.get();
    chain::SalesCollector collector(hq, std::move(owned));
    collector.Start();
    ASSERT_TRUE(collector.WaitConnected(15000)) << broker.Log();
    Listener s1(broker, "S1", {chain::ReceiptTopic("S1")});
    ASSERT_TRUE(s1.WaitConnected());
    auto batch = Batch("S1", "scale1", 1, {Sale(101, "2026-12-21 09:00", 1.5), Sale(102, "2026-12-21 09:01", 2.5)});
    batch.outbox = "0123456789abcdef";
    batch.id = "S1/scale1/0123456789abcdef-1";
    const std::string receipt = chain::ReceiptPayload(key, batch.id);

    // The database fails: no receipt, so the store keeps the batch.
    ASSERT_TRUE(s1.PublishAcked(chain::SalesTopic("S1"), BatchMessage(batch, key)));
    WaitUntil([&] { return store->calls >= 1; });
    ASSERT_EQ(store->calls, 1);
    EXPECT_FALSE(s1.WaitFor(receipt, 1000));
    // Sent again once the database is back: stored and receipted; then once more (the receipt
    // was lost): receipted again, no second copy.
    store->failing = false;
    ASSERT_TRUE(s1.PublishAcked(chain::SalesTopic("S1"), BatchMessage(batch, key)));
    ASSERT_TRUE(s1.WaitFor(receipt));
    ASSERT_TRUE(s1.PublishAcked(chain::SalesTopic("S1"), BatchMessage(batch, key)));
    ASSERT_TRUE(s1.WaitUntil([&](const std::vector<Received>& got) {
        return std::count_if(got.begin(), got.end(), [&](const Received& r) { return r.payload == receipt; }) == 2;
    }));
    EXPECT_EQ(store->calls, 3);
    EXPECT_EQ(collector.BatchesWritten(), 1);
    EXPECT_EQ(collector.Duplicates(), 1);
    EXPECT_EQ(store->db->CountSales(), 2);
    EXPECT_EQ(Keys(store->db->Query({})), (std::vector<std::string>{batch.id + "#0:101", batch.id + "#1:102"}));
}

}  // namespace
}  // namespace kalto::test

namespace kalto::test {
namespace {

// A database whose transactions are a log, failing the rows of one batch.
class LoggedSales : public chain::TransactionalSales {
public:
    std::vector<std::string> log;
    std::string failing;
    std::vector<chain::SaleRow> Query(const chain::SalesQuery&) override { return {}; }
    int64_t CountSales() override { return 0; }

protected:
    void Begin() override { log.push_back("begin"); }
    void Commit() override { log.push_back("commit"); }
    void Rollback() noexcept override { log.push_back("rollback"); }
    chain::BatchAdded AddRows(const chain::ReceivedBatch& batch) override {
        if (batch.id == failing) throw chain::ChainError("sales database: refused " + batch.id, chain::Failure::Local);
        log.push_back(batch.id);
        return chain::Stored;
    }
};

TEST(SalesDatabaseGroups, AGroupIsOneCommitAndABatchTheDatabaseRefusesDoesNotHoldBackTheOthers) {
    const std::vector<chain::ReceivedBatch> group{Batch("S1", "a", 1, {}), Batch("S1", "a", 2, {}), Batch("S1", "a", 3, {})};
    LoggedSales db;
    auto outcomes = db.AddBatches(group);
    EXPECT_EQ(db.log, (std::vector<std::string>{"begin", "S1/a/1", "S1/a/2", "S1/a/3", "commit"}));
    ASSERT_EQ(outcomes.size(), 3u);
    for (const auto& o : outcomes) EXPECT_EQ(o.added, chain::Stored);

    db.log.clear();
    db.failing = "S1/a/2";
    outcomes = db.AddBatches(group);
    EXPECT_EQ(db.log, (std::vector<std::string>{"begin", "S1/a/1", "rollback",  // the group fails: nothing of it stays
                                                "begin", "S1/a/1", "commit",    // then each alone
                                                "begin", "rollback",            // the refused one
                                                "begin", "S1/a/3", "commit"}));
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].added, chain::Stored);
    EXPECT_FALSE(outcomes[1].added);
    EXPECT_NE(outcomes[1].error.find("refused S1/a/2"), std::string::npos) << outcomes[1].error;
    EXPECT_EQ(outcomes[2].added, chain::Stored);
}

}  // namespace
}  // namespace kalto::test
