// The head office's receipts: a store forgets a sales batch only once the head office has its
// file, so a collector that dies after the broker handed it a batch, a collector that could not
// write the batch's file, and a broker that crashed with the batch unsaved still end with every
// sale exactly once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "agents/test_store.hpp"
#include "tools/chain/hq_collect.hpp"
#include "tools/chain/outbox.hpp"

namespace kalto::test {
namespace {

// A FIFO at the temporary name the collector writes a batch's file under before it renames it:
// the collector's write of that batch goes into the FIFO and then fails (a FIFO cannot be
// synced), so that attempt never makes the file.
class WriteTrap {
public:
    explicit WriteTrap(std::string path_) : path(std::move(path_)) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path);
        reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~WriteTrap() {
        ::close(reader);
        ::unlink(path.c_str());
    }
    // True once the collector has written into it: the broker delivered the batch.
    bool WaitForTheWrite(int timeoutMs) {
        pollfd p{reader, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
    }

private:
    std::string path;
    int reader = -1;
};

std::string TempNameOf(const std::string& file, pid_t writer) { return file + ".tmp" + std::to_string(writer); }

int64_t OutboxCount(const TestStore& store) { return chain::Outbox(store.OutboxPath(), store.Id()).Count(); }

TEST(Receipts, ACollectorKilledAfterTheBrokerDeliveredABatchAndBeforeItsFileExistsGetsItAgain) {
    TestBroker broker({"S1"});
    broker.Start();
    const std::string hqFolder = FreshFolder("hq-receipt-kill");
    const std::string hqConfig = WriteHqConfig(broker, hqFolder, broker.PasswordFile("hq"));
    {
        // The collector's persistent session (and its subscription) exists before any batch.
        chain::SalesCollector first(broker.HqConfig(), hqFolder);
        first.Start();
        ASSERT_TRUE(first.WaitConnected(15000));
    }
    TestStore store(broker, "S1", {.scales = 1, .salesEverySeconds = 1, .receiptWaitSeconds = 2});
    const std::string file = store.BatchFile(hqFolder, 0, 1);
    const std::vector<std::string> collect = {KALTO_CHAIN_PROGRAM, "hq",    "--config", hqConfig,
                                              "collect",           "sales", "-o",       hqFolder};
    const pid_t killed = StartProgram(collect, hqFolder + "/collect.log");
    std::multiset<int> expected;
    {
        WriteTrap trap(TempNameOf(file, killed));
        const auto sales = store.AddSales(0, 12);
        expected.insert(sales.begin(), sales.end());
        store.StartAgent();
        ASSERT_TRUE(trap.WaitForTheWrite(60000)) << "the collector never got the batch";
        ::kill(killed, SIGKILL);
        ::waitpid(killed, nullptr, 0);
    }
    ASSERT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(OutboxCount(store), 1);  // the store still has it

    const pid_t restarted = StartProgram(collect, hqFolder + "/collect.log");
    ASSERT_TRUE(WaitUntil([&] { return store.CollectedSales(hqFolder).size() >= expected.size(); }))
        << store.CollectedSales(hqFolder).size() << " of " << expected.size();
    // The receipt reached the store: the batch has left its outbox.
    EXPECT_TRUE(WaitUntil([&] { return OutboxCount(store) == 0; }));
    ::kill(restarted, SIGTERM);
    ::waitpid(restarted, nullptr, 0);
    EXPECT_EQ(store.CollectedSales(hqFolder), expected);
}

TEST(Receipts, ABatchTheCollectorCouldNotWriteComesAgainAndLandsOnce) {
    TestBroker broker({"S1"});
    broker.Start();
    const std::string hqFolder = FreshFolder("hq-receipt-write");
    chain::SalesCollector collector(broker.HqConfig(), hqFolder);
    collector.Start();
    ASSERT_TRUE(collector.WaitConnected(15000));
    TestStore store(broker, "S1", {.scales = 1, .salesEverySeconds = 1, .receiptWaitSeconds = 2});
    std::multiset<int> expected;
    {
        WriteTrap trap(TempNameOf(store.BatchFile(hqFolder, 0, 1), ::getpid()));
        const auto sales = store.AddSales(0, 9);
        expected.insert(sales.begin(), sales.end());
        store.StartAgent();
        ASSERT_TRUE(trap.WaitForTheWrite(60000)) << "the collector never got the batch";
    }
    // The broker has had its acknowledgement long since; the store sends the batch again
    // because no receipt came.
    ASSERT_TRUE(WaitUntil([&] { return collector.BatchesWritten() >= 1; }));
    EXPECT_TRUE(WaitUntil([&] { return OutboxCount(store) == 0; }));
    EXPECT_EQ(store.CollectedSales(hqFolder), expected);
    EXPECT_EQ(collector.BatchesWritten(), 1);
    EXPECT_GE(collector.Receipts(), 1);
}

TEST(Receipts, ABatchTheBrokerAcknowledgedButLostInACrashIsSentAgain) {
    TestBroker broker({"S1"});
    broker.SaveOnlyAtStop();
    broker.Start();
    const std::string hqFolder = FreshFolder("hq-receipt-crash");
    {
        // The collector's session is made and saved; then it is away.
        chain::SalesCollector first(broker.HqConfig(), hqFolder);
        first.Start();
        ASSERT_TRUE(first.WaitConnected(15000));
    }
    broker.Stop();
    broker.Start();
    TestStore store(broker, "S1", {.scales = 1, .salesEverySeconds = 1});
    const auto sales = store.AddSales(0, 7);
    store.StartAgent();
    // The broker has acknowledged the batch (queued for the collector), and not saved it.
    ASSERT_TRUE(WaitUntil([&] { return chain::Outbox(store.OutboxPath(), "S1").CountSent() == 1; }));
    broker.Kill();
    broker.Start();
    chain::SalesCollector collector(broker.HqConfig(), hqFolder);
    collector.Start();
    ASSERT_TRUE(collector.WaitConnected(15000));
    // The agent reconnects and sends what has no receipt.
    ASSERT_TRUE(WaitUntil([&] { return store.CollectedSales(hqFolder).size() >= sales.size(); })) << "broker:\n"
                                                                                                  << broker.Log();
    EXPECT_TRUE(WaitUntil([&] { return OutboxCount(store) == 0; }));
    EXPECT_EQ(store.CollectedSales(hqFolder), std::multiset<int>(sales.begin(), sales.end()));
    EXPECT_EQ(collector.BatchesWritten(), 1);
}

}  // namespace
}  // namespace kalto::test
