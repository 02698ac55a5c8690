// A chain of two stores for the dashboard's tests, kept running until standard input closes: a
// broker of its own, two stores (S001, S002) with two simulated scales each and their agents,
// sales collected into the head office's database (SQLite, or PostgreSQL with "postgresql"),
// and S002's second scale silent, so that its agent reports it failed with the reason.
// Prints one JSON line (the configuration and what the chain holds) once all that is so;
// then reads commands from standard input, one a line, answering "ok" or "error: ...":
//   stop-agent STORE | start-agent STORE | silence STORE SCALE | wake STORE SCALE
//   load STORE SCALE FILE   (the scale's items from now on: a JSON array, as kalto-sim --plu reads it)
//
// usage: hq_fixture FOLDER SLOT [postgresql]   (SLOT 1-99: runs of other slots take other addresses)
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "agents/test_store.hpp"
#include "chain_load/load_net.hpp"
#include "chain_support/test_postgres.hpp"
#include "tools/chain/hq_collect.hpp"
#include "tools/chain/hq_push.hpp"
#include "tools/chain/hq_query.hpp"
#include "tools/chain/sales_db.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::test {
namespace {

void Silence(TestStore& store, std::size_t scale, bool silent) {
    auto lock = store.Scale(scale).scale.Lock();
    store.Scale(scale).scale.faults.silent = silent;
}

// Whether the store's retained status reports the scale as `reachable`.
bool Reports(const chain::HqConfig& config, const std::string& store, const std::string& scale, bool reachable) {
    for (const auto& [topic, status] : chain::GatherRetained(config, chain::StatusTopic(store), 200, 5000))
        for (const auto& s : status.value("scales", nlohmann::json::array()))
            if (s.value("name", std::string()) == scale && s["reachable"] == reachable) return true;
    return false;
}

int Run(const std::string& folder, bool postgres) {
    std::filesystem::create_directories(folder);
    std::unique_ptr<TestPostgres> pg;
    std::string database = folder + "/sales.db";
    if (postgres) {
        pg = std::make_unique<TestPostgres>();
        pg->CreateDatabase("hq");
        database = pg->Url("hq");
    }
    TestBroker broker({"S001", "S002"});
    broker.Start();
    std::map<std::string, std::unique_ptr<TestStore>> stores;
    for (const std::string id : {"S001", "S002"})
        stores[id] = std::make_unique<TestStore>(broker, id, StoreOptions{.scales = 2, .statusEverySeconds = 1});
    const auto first = stores["S001"]->AddSales(0, 3);
    stores["S001"]->AddSales(1, 2);
    stores["S002"]->AddSales(0, 4);
    nlohmann::json config = nlohmann::json::parse(std::ifstream(WriteHqConfig(broker, folder, broker.PasswordFile("hq"))));
    config["salesDatabase"] = database;
    config["registry"] = folder + "/hq.db";
    const std::string configPath = folder + "/hq.json";
    WriteText(configPath, config.dump(2));
    const chain::HqConfig hq = chain::ReadHqConfig(configPath);

    chain::SalesCollector collector(hq, chain::OpenSalesDatabase(database));
    collector.Start();
    if (!collector.WaitConnected(30000)) {
        std::cerr << "the collector did not connect\n" << broker.Log();
        return 1;
    }
    for (auto& [id, store] : stores) store->StartAgent();
    chain::PushRequest pull;
    pull.kind = chain::JobKind::SalesPull;
    pull.operatorName = "fixture";
    chain::PushJob(hq, pull);
    if (!WaitUntil([&] { return collector.SalesWritten() == 9; }, 120000)) {
        std::cerr << "sales collected: " << collector.SalesWritten() << " of 9\n";
        return 1;
    }
    Silence(*stores["S002"], 1, true);
    if (!WaitUntil([&] { return Reports(hq, "S002", "scale2", false); }, 120000)) {
        std::cerr << "S002 never reported scale2 failed\n";
        return 1;
    }
    std::cout << nlohmann::json{{"config", configPath},
                                {"database", database},
                                {"sales", collector.SalesWritten()},
                                {"firstItem", first.at(0)},
                                {"stores", {"S001", "S002"}}}
                     .dump()
              << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::string command, id, scale, file;
        words >> command >> id >> scale >> file;
        const auto store = stores.find(id);
        if (store == stores.end()) {
            std::cout << "error: no store " << id << std::endl;
            continue;
        }
        const std::size_t index = scale == "scale2" ? 1 : 0;
        if (command == "stop-agent") store->second->StopAgent();
        else if (command == "start-agent") store->second->StartAgent();
        else if (command == "silence") Silence(*store->second, index, true);
        else if (command == "wake") Silence(*store->second, index, false);
        else if (command == "load") {
            auto lock = store->second->Scale(index).scale.Lock();
            auto& items = store->second->Scale(index).scale.memory.plus;
            items.Clear();
            if (const auto problem = items.LoadJson(file)) {
                std::cout << "error: " << *problem << std::endl;
                continue;
            }
        } else {
            std::cout << "error: no command " << command << std::endl;
            continue;
        }
        std::cout << "ok" << std::endl;
    }
    for (auto& [id, store] : stores) store->StopAgent();
    collector.Stop();
    return 0;
}

}  // namespace
}  // namespace kalto::test

int main(int argc, char** argv) {
    if (argc < 3 || std::atoi(argv[2]) < 1 || std::atoi(argv[2]) > 99) {
        std::cerr << "usage: hq_fixture FOLDER SLOT [postgresql]\n";
        return 2;
    }
    kalto::test::TestCaseSlot = std::atoi(argv[2]);
    try {
        return kalto::test::Run(argv[1], argc > 3 && std::string(argv[3]) == "postgresql");
    } catch (const std::exception& e) {
        std::cerr << "hq_fixture: " << e.what() << "\n";
        return 1;
    }
}
