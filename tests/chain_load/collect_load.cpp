// The head office's collection under load: N stores send their sales batches at once, through
// the broker, to one `hq collect` (SalesCollector) storing into SQLite or PostgreSQL (a server
// of this run's own, fsync on). Prints the sales per second from the first publish to the last
// commit as a Markdown table row for docs/PERFORMANCE.md.
//   collect_load [sqlite|postgresql] [stores=40] [batches per store=50] [sales per batch=100] [direct]
// "direct": the same batches checked (VerifyBatch) and stored one after the other in this
// thread, without the broker: what the database itself takes.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "chain_support/listener.hpp"
#include "chain_support/test_broker.hpp"
#include "chain_support/test_postgres.hpp"
#include "tools/chain/batch.hpp"
#include "tools/chain/hq_collect.hpp"
#include "tools/chain/sales_db.hpp"
#include "tools/chain/topics.hpp"

#include "chain_load/load_net.hpp"

using namespace kalto;

namespace {

// The index decides only the item, code 1000 + n % 900 with the name to match, so the items repeat
// after 900 sales. With 100 sales a batch, batch 1 has n from 100 to 199 (codes 1100 to 1199) and
// batch 9 starts again at code 1000.
std::string Sale(int n) {
    return nlohmann::json{{"LFCode", 1000 + n % 900},
                          {"Name", "Item " + std::to_string(n % 900)},
                          {"SaleTime", "2026-12-21 09:15"},
                          {"Quantity", 1},
                          {"Weight", 0.512},
                          {"WeightUnit", 1},
                          {"UnitPrice", 4.99},
                          {"TotalPrice", 2.55},
                          {"Rebate", 0},
                          {"Clerk", 3},
                          {"UserID", 0},
                          {"OnlineTime", "2026-12-21 09:15"}}
        .dump();
}

}  // namespace

// Everything slow that is not to be measured comes before the clock: broker, database, connections
// and signing. The exit code is 0 only when each sale of the run is in the database.
int main(int argc, char** argv) {
    const std::string backend = argc > 1 ? argv[1] : "sqlite";
    const int stores = argc > 2 ? std::atoi(argv[2]) : 40;
    const int batches = argc > 3 ? std::atoi(argv[3]) : 50;
    const int perBatch = argc > 4 ? std::atoi(argv[4]) : 100;
    std::vector<std::string> ids;
    for (int i = 1; i <= stores; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "S%03d", i);
        ids.push_back(id);
    }
    test::TestBroker broker(ids);
    broker.Start();
    // Declared before the collector and so destroyed after it: the database server is still there
    // when the collector goes.
    std::unique_ptr<test::TestPostgres> postgres;
    std::string where;
    if (backend == "postgresql") {
        postgres = std::make_unique<test::TestPostgres>(true);
        postgres->CreateDatabase("sales");
        where = postgres->Url("sales");
    } else {
        where = test::FreshFolder("collect-load") + "/sales.db";
    }
    const auto hq = broker.HqConfig();
    chain::SalesCollector collector(hq, chain::OpenSalesDatabase(where));
    collector.Start();
    // Waited for here so that the time to connect stays out of the figure.
    if (!collector.WaitConnected(30000)) {
        std::cerr << "the collector did not connect\n" << broker.Log();
        return 1;
    }
    // Every store's batches signed before the clock starts.
    std::vector<std::vector<std::string>> messages(ids.size());
    for (std::size_t s = 0; s < ids.size(); ++s) {
        const auto keys = chain::ReadKeyRing(broker.JobKeyFile(ids[s]));
        for (int b = 1; b <= batches; ++b) {
            chain::SalesBatch batch;
            batch.scale = "scale1";
            batch.number = b;
            // The id differs by store and by number, so no two messages of a run share one: the
            // second batch of the first store is S001/scale1/0123456789abcdef-2.
            batch.id = ids[s] + "/scale1/0123456789abcdef-" + std::to_string(b);
            for (int r = 0; r < perBatch; ++r) batch.records.push_back(Sale(b * perBatch + r));
            messages[s].push_back(chain::EncodeBatch(ids[s], "0123456789abcdef", batch, keys.Signing()));
        }
    }
    // The cast comes first, so the whole product is computed in 64 bits. The defaults give 40 x 50
    // x 100 = 200000 sales.
    const int64_t total = static_cast<int64_t>(stores) * batches * perBatch;
    if (argc > 5 && std::string(argv[5]) == "direct") {
        // The collector runs in this mode too; it is stopped before the database is opened again,
        // which leaves the loop below as the one writer.
        collector.Stop();
        auto db = chain::OpenSalesDatabase(where);
        std::vector<chain::KeyRing> keys;
        for (const auto& id : ids) keys.push_back(chain::ReadKeyRing(broker.JobKeyFile(id)));
        const auto start = std::chrono::steady_clock::now();
        // Batch by batch across the stores, so their batches interleave and each store's come in
        // rising order. Index 0 holds batch number 1.
        for (int b = 0; b < batches; ++b)
            for (std::size_t s = 0; s < ids.size(); ++s) {
                std::string why;
                const auto batch = chain::VerifyBatch(ids[s], messages[s][b], chain::StoreTrust{&keys[s], {"scale1"}},
                                                      chain::DefaultMaxBatchBytes, why);
                // One batch refused or not newly stored ends the run, so the rates below may be
                // computed from the total.
                if (!batch || db->AddBatch(*batch) != chain::Stored) {
                    std::cerr << "batch not stored: " << why << "\n";
                    return 1;
                }
            }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("| %s, direct | %d stores x %d batches x %d sales | %lld stored | %.2f s | %.0f sales/s | %.0f batches/s |\n",
                    backend.c_str(), stores, batches, perBatch, static_cast<long long>(db->CountSales()), seconds,
                    static_cast<double>(total) / seconds, static_cast<double>(stores) * batches / seconds);
        return 0;
    }
    std::vector<std::unique_ptr<test::Listener>> senders;
    for (const auto& id : ids) {
        // No patterns: these clients only publish. They are held by pointer because a Listener can
        // be neither copied nor moved.
        senders.push_back(std::make_unique<test::Listener>(broker, id, std::vector<std::string>{}));
        if (!senders.back()->WaitConnected()) {
            std::cerr << "store " << id << " did not connect\n";
            return 1;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    // The store's index is captured by value, since the loop changes it while the threads run. The
    // other captures are references to locals that outlive the join.
    for (std::size_t s = 0; s < ids.size(); ++s)
        threads.emplace_back([&, s] {
            for (const auto& m : messages[s]) senders[s]->Client().Publish(chain::SalesTopic(ids[s]), m, 1, false);
        });
    for (auto& t : threads) t.join();
    // Joined threads have only handed their messages over, so the end is read from the collector.
    // Rejected() counts batches and is turned into sales: 199900 written and 1 batch of 100
    // rejected also make 200000, and the wait ends without running into the ten minutes.
    while (collector.SalesWritten() + collector.Rejected() * perBatch < total) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (std::chrono::steady_clock::now() - start > std::chrono::minutes(10)) break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    collector.Stop();
    // Counted in the database through a new connection after the collector has stopped, not taken
    // from its own counter. After a timeout the row is still printed, with fewer stored than sent.
    const int64_t stored = chain::OpenSalesDatabase(where)->CountSales();
    std::printf("| %s | %d stores x %d batches x %d sales | %lld of %lld stored | %.2f s | %.0f sales/s | %.0f batches/s |\n",
                backend.c_str(), stores, batches, perBatch, static_cast<long long>(stored), static_cast<long long>(total),
                seconds, static_cast<double>(stored) / seconds, static_cast<double>(stores) * batches / seconds);
    return stored == total ? 0 : 1;
}
