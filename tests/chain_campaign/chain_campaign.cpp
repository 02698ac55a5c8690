// The chain's fault campaign: three stores with two simulated scales each, their agents as
// processes of their own, the head office's collector as a process, one broker, and for the
// given time random faults between the sales: the broker, an agent or the collector killed
// (SIGKILL) and started again, a store offline for a while, a store's outbox lost (its PC
// replaced once its outbox was empty), an outbox that cannot be written (a full disk), signed
// jobs replayed, expired jobs, jobs signed with a wrong key and batches forged with a store's
// broker password. Then every fault is healed and the sales are collected to the end.
// Counted against the ledger of every sale made on the scales:
//   lost, duplicated (sales in the head office's files), forged sales taken,
//   jobs run twice, run expired, run forged, run out of their sequence.
// Prints one Markdown table row for docs/PERFORMANCE.md; exits 1 unless every count is 0.
//   chain_campaign [seconds=60] [seed=time]
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "agents/test_store.hpp"
#include "codec/bcd.hpp"
#include "codec/plu_wire_layout.hpp"
#include "chain_support/listener.hpp"
#include "chain_support/outbox_lock.hpp"
#include "chain_support/test_broker.hpp"
#include "tools/chain/batch.hpp"
#include "tools/chain/hq_push.hpp"
#include "tools/chain/job.hpp"
#include "tools/chain/key_ring.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::test {
extern const int TestNetIndex;
const int TestNetIndex = KALTO_TEST_NET;
int TestCaseSlot = 0;
}  // namespace kalto::test

using namespace kalto;

namespace {

using Clock = std::chrono::steady_clock;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Batches and held records of an outbox, read without writing (the agent may be frozen in it).
int64_t OutboxRows(const std::string& path) {
    sqlite3* db = nullptr;
    int64_t n = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM batches", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return n;
}

struct StoreState {
    std::unique_ptr<test::TestStore> store;
    std::multiset<int> ledger;
    bool running = false;
    bool frozen = false;
    Clock::time_point backAt{};  // when a stopped agent starts again
    std::unique_ptr<test::OutboxLock> diskFull;
    Clock::time_point diskBackAt{};
};

struct JobRecord {
    std::string store;
    int64_t seq = 0;
    std::string payload;
    bool mayRun = true;  // false: expired or forged
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoll(argv[2])) : static_cast<unsigned>(std::time(nullptr));
    std::mt19937 random(seed);
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    auto between = [&](int a, int b) { return a + static_cast<int>(random() % static_cast<unsigned>(b - a + 1)); };

    const std::vector<std::string> ids = {"C1", "C2", "C3"};
    test::TestBroker broker(ids);
    broker.Start();
    std::map<std::string, std::string> keys;
    for (const auto& id : ids) keys[id] = chain::ReadKeyRing(broker.JobKeyFile(id)).Signing().secret;
    const std::string hqFolder = test::FreshFolder("campaign-hq");
    const std::string hqConfig = test::WriteHqConfig(broker, hqFolder, broker.PasswordFile("hq"));
    const std::string salesFolder = hqFolder + "/sales";
    const std::vector<std::string> collect = {KALTO_CHAIN_PROGRAM, "hq",    "--config", hqConfig,
                                              "collect",           "sales", "-o",       salesFolder};
    pid_t collector = test::StartProgram(collect, hqFolder + "/collect.log");
    Clock::time_point collectorBackAt{};

    std::vector<StoreState> stores(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        stores[i].store = std::make_unique<test::TestStore>(
            broker, ids[i], test::StoreOptions{.scales = 2, .salesEverySeconds = 1, .receiptWaitSeconds = 3});
        stores[i].store->StartAgentProcess();
        stores[i].running = true;
    }
    test::Listener hq(broker, "hq", {});
    hq.WaitConnected();
    std::vector<std::unique_ptr<test::Listener>> storeClients;  // a store's broker password in other hands
    for (const auto& id : ids)
        storeClients.push_back(std::make_unique<test::Listener>(broker, id, std::vector<std::string>{}));

    std::map<std::string, JobRecord> jobs;
    std::vector<std::string> valid;  // jobs that may run, to replay
    std::set<int> forgedSales;
    int forgedCode = 900000;
    std::map<std::string, int> faults;
    Clock::time_point brokerBackAt{};
    int crashes = 0;
    const auto end = Clock::now() + std::chrono::seconds(seconds);

    auto publishJob = [&](const std::string& store, chain::Job job, const std::string& key, bool mayRun) {
        job.store = store;
        const std::string payload = chain::EncodeJob(job, key);
        jobs[job.id] = {store, job.seq, payload, mayRun};
        if (mayRun) valid.push_back(job.id);
        hq.PublishAcked(chain::JobTopic(store), payload);
    };
    // An item list of the stores: eight items, a price changed now and then (a delta), now and
    // then one left out (a full push).
    auto itemList = [&](bool shorter) {
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < (shorter ? 7 : 8); ++i)
            list.push_back(
                {{"LFCode", 3001 + i}, {"Name", "List " + std::to_string(i)}, {"UnitPrice", between(100, 999) / 100.0}});
        return list;
    };
    auto newJob = [&](bool records) {
        chain::Job job;
        job.id = chain::NewJobId() + "-" + std::to_string(random() % 100000);
        job.kind = records ? chain::JobKind::Hotkeys : chain::JobKind::Ping;
        if (records) job.data = nlohmann::json::parse(R"([{"Key":1,"PLU":1001},{"Key":2,"PLU":1002}])");
        if (records && chance(50)) {
            job.kind = chain::JobKind::Items;
            job.data = itemList(chance(20));
        }
        job.seq = chain::SequenceNow();
        job.issued = chain::UtcNow();
        job.expires = chain::UtcIn(3600);
        return job;
    };

    while (Clock::now() < end) {
        const auto now = Clock::now();
        // Faults whose time is up heal.
        if (!broker.Running() && now >= brokerBackAt) broker.Start();
        if (collector < 0 && now >= collectorBackAt) collector = test::StartProgram(collect, hqFolder + "/collect.log");
        for (auto& s : stores) {
            if (s.running && ::waitpid(s.store->AgentPid(), nullptr, WNOHANG) == s.store->AgentPid()) {
                // An agent that ended by itself is a fault of the agent's: counted, and started again.
                ++faults["agent crashes"];
                ++crashes;
                s.store->StartAgentProcess();
            }
            if (!s.running && now >= s.backAt) {
                s.store->StartAgentProcess();
                s.running = true;
            }
            if (s.diskFull && now >= s.diskBackAt) s.diskFull.reset();
        }
        // Sales, made at the scale's next count (while its agent collects).
        auto& s = stores[random() % stores.size()];
        const auto made = s.store->AddSalesAtNextCount(random() % 2, between(1, 4));
        s.ledger.insert(made.begin(), made.end());

        const int pick = between(0, 99);
        auto& target = stores[random() % stores.size()];
        const std::string store = target.store->Id();
        if (!broker.Running()) {
            // nothing that needs the broker
        } else if (pick < 20) {
            publishJob(store, newJob(chance(50)), keys[store], true);
            ++faults["jobs"];
        } else if (pick < 28 && !valid.empty()) {
            // A captured signed job, replayed.
            const auto& j = jobs[valid[random() % valid.size()]];
            hq.PublishAcked(chain::JobTopic(j.store), j.payload);
            ++faults["replays"];
        } else if (pick < 32) {
            auto job = newJob(true);
            job.expires = chain::UtcIn(-5);
            publishJob(store, job, keys[store], false);
            ++faults["expired jobs"];
        } else if (pick < 36) {
            // Signed with another store's key; sent with the store's own password (the ACL drops it).
            publishJob(store, newJob(true),
                       keys[ids[(random() % 2 + 1 + std::distance(ids.begin(), std::find(ids.begin(), ids.end(), store))) % 3]],
                       false);
            auto forged = newJob(true);
            forged.store = store;
            jobs[forged.id] = {store, forged.seq, "", false};
            storeClients[std::distance(ids.begin(), std::find(ids.begin(), ids.end(), store))]->PublishAcked(
                chain::JobTopic(store), chain::EncodeJob(forged, "guessed-key-guessed-key-guessed-key"));
            faults["forged jobs"] += 2;
        } else if (pick < 40) {
            // A batch forged with the store's broker password: unsigned, or signed with a guess.
            chain::SalesBatch b;
            b.scale = "scale1";
            b.number = between(1, 5);
            b.id = store + "/scale1/0123456789abcdef-" + std::to_string(b.number);
            b.records.push_back(nlohmann::json{{"LFCode", forgedCode}}.dump());
            forgedSales.insert(forgedCode++);
            storeClients[std::distance(ids.begin(), std::find(ids.begin(), ids.end(), store))]->PublishAcked(
                chain::SalesTopic(store),
                chain::EncodeBatch(store, "0123456789abcdef", b,
                                   chain::KeyRing({"guessed-key-guessed-key-guessed-key"}).Signing()));
            ++faults["forged batches"];
        } else if (pick < 44) {
            broker.Kill();
            brokerBackAt = now + std::chrono::milliseconds(between(500, 4000));
            ++faults["broker kills"];
        } else if (pick < 52 && target.running) {
            target.store->KillAgentProcess();
            target.running = false;
            target.backAt = now + std::chrono::milliseconds(between(300, 3000));
            ++faults["agent kills"];
        } else if (pick < 57 && collector > 0) {
            ::kill(collector, SIGKILL);
            ::waitpid(collector, nullptr, 0);
            collector = -1;
            collectorBackAt = now + std::chrono::milliseconds(between(300, 3000));
            ++faults["collector kills"];
        } else if (pick < 61 && target.running) {
            target.store->StopAgentProcess();  // offline for a while
            target.running = false;
            target.backAt = now + std::chrono::milliseconds(between(2000, 8000));
            ++faults["stores offline"];
        } else if (pick < 64 && target.running && !target.diskFull) {
            try {
                target.diskFull = std::make_unique<test::OutboxLock>(target.store->OutboxPath());
                target.diskBackAt = now + std::chrono::milliseconds(between(1000, 4000));
                ++faults["outboxes unwritable"];
            } catch (const std::exception&) {
                // the agent was writing: another time
            }
        } else if (pick < 67 && target.running && !target.diskFull) {
            // The store PC replaced once its outbox was empty.
            ::kill(target.store->AgentPid(), SIGSTOP);
            if (OutboxRows(target.store->OutboxPath()) == 0) {
                ::kill(target.store->AgentPid(), SIGCONT);
                target.store->KillAgentProcess();
                for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(target.store->OutboxPath() + suffix);
                target.running = false;
                target.backAt = now + std::chrono::milliseconds(between(300, 2000));
                ++faults["outboxes lost"];
            } else {
                ::kill(target.store->AgentPid(), SIGCONT);
            }
        }
        Sleep(between(50, 400));
    }

    // Heal everything, then collect to the end.
    if (!broker.Running()) broker.Start();
    if (collector < 0) collector = test::StartProgram(collect, hqFolder + "/collect.log");
    for (auto& s : stores) {
        s.diskFull.reset();
        if (!s.running) s.store->StartAgentProcess();
        s.running = true;
    }
    const bool settled = test::WaitUntil(
        [&] {
            for (auto& s : stores) {
                for (std::size_t i = 0; i < 2; ++i)
                    if (s.store->SalesOnScale(i) > 0) return false;
                if (OutboxRows(s.store->OutboxPath()) != 0) return false;
                if (s.store->CollectedSales(salesFolder).size() < s.ledger.size()) return false;
            }
            return true;
        },
        180000);

    // A last item list to every store: whatever the pushes before left (a delta broken off by a
    // kill, an outbox lost with its verified lists), every scale ends holding exactly it.
    const nlohmann::json finalList = itemList(false);
    std::map<int32_t, int32_t> wanted;  // item number -> price steps
    for (const auto& item : finalList)
        wanted[item["LFCode"].get<int32_t>()] = static_cast<int32_t>(std::lround(item["UnitPrice"].get<double>() * 100));
    for (auto& s : stores) {
        auto job = newJob(false);
        job.kind = chain::JobKind::Items;
        job.data = finalList;
        publishJob(s.store->Id(), job, keys[s.store->Id()], true);
    }
    auto holdsList = [&](test::TestStore& store, std::size_t i) {
        auto lock = store.Scale(i).scale.Lock();
        std::map<int32_t, int32_t> held;
        for (const auto& r : store.Scale(i).scale.memory.plus.Records())
            held[Bcd3ToInt(std::span<const uint8_t>(r).subspan(pluwire::NumberOffset, 3))] = BcdToInt(
                std::span<const uint8_t>(r).subspan(pluwire::PriceOffset, 4), pluwire::PriceDigits);
        return held == wanted && store.Scale(i).scale.memory.plus.Records().size() == wanted.size();
    };
    int listsHeld = 0;
    test::WaitUntil(
        [&] {
            listsHeld = 0;
            for (auto& s : stores)
                for (std::size_t i = 0; i < 2; ++i) listsHeld += holdsList(*s.store, i) ? 1 : 0;
            return listsHeld == static_cast<int>(2 * stores.size());
        },
        60000);

    // The counts.
    int64_t made = 0, lost = 0, duplicated = 0, forgedTaken = 0;
    for (auto& s : stores) {
        const auto got = s.store->CollectedSales(salesFolder);
        made += static_cast<int64_t>(s.ledger.size());
        for (int code : std::set<int>(s.ledger.begin(), s.ledger.end())) {
            const auto want = s.ledger.count(code), have = got.count(code);
            if (have < want) lost += static_cast<int64_t>(want - have);
            if (have > want) duplicated += static_cast<int64_t>(have - want);
        }
        for (int code : got)
            if (forgedSales.count(code)) ++forgedTaken;
            else if (!s.ledger.count(code)) ++duplicated;  // a sale nobody made
    }
    // Jobs: each "job ID KIND: n of m scales done" line of an agent's log is one run.
    int runs = 0, twice = 0, wrongRun = 0, outOfOrder = 0, deltas = 0, fulls = 0;
    const std::regex done(R"(job (\S+) [a-z-]+: \d+ of \d+ scales done)");
    for (auto& s : stores) {
        std::map<std::string, int> count;
        int64_t lastSeq = 0;
        std::istringstream log(s.store->AgentLog());
        for (std::string line; std::getline(log, line);) {
            deltas += line.find(": delta push") != std::string::npos ? 1 : 0;
            fulls += line.find(": full push (") != std::string::npos ? 1 : 0;
            std::smatch m;
            if (!std::regex_search(line, m, done)) continue;
            const std::string id = m[1];
            const auto j = jobs.find(id);
            if (j == jobs.end()) continue;
            ++runs;
            if (++count[id] > 1) ++twice;
            if (!j->second.mayRun || j->second.store != s.store->Id()) ++wrongRun;
            if (j->second.seq <= lastSeq) ++outOfOrder;
            lastSeq = std::max(lastSeq, j->second.seq);
        }
    }
    for (auto& s : stores) s.store->StopAgentProcess();
    ::kill(collector, SIGTERM);
    ::waitpid(collector, nullptr, 0);

    std::string faultText;
    for (const auto& [what, n] : faults) faultText += (faultText.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    std::printf(
        "| %d s, seed %u | 3 stores x 2 scales | %s | %lld sales made: %lld lost, %lld duplicated, %lld forged taken | "
        "%d job runs: %d twice, %d expired or forged, %d out of order | %d delta and %d full item pushes, %d of %zu scales hold the last item list |%s\n",
        seconds, seed, faultText.c_str(), static_cast<long long>(made), static_cast<long long>(lost),
        static_cast<long long>(duplicated), static_cast<long long>(forgedTaken), runs, twice, wrongRun, outOfOrder, deltas,
        fulls, listsHeld, 2 * stores.size(), settled ? "" : " NOT SETTLED |");
    const bool clean = settled && crashes == 0 && lost == 0 && duplicated == 0 && forgedTaken == 0 && twice == 0 &&
                       wrongRun == 0 && outOfOrder == 0 && listsHeld == static_cast<int>(2 * stores.size());
    if (!clean) std::cerr << "folders kept: " << hqFolder << "\n";
    return clean ? 0 : 1;
}
