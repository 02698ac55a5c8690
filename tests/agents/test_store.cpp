/*
 * Runs one store of the chain for the tests: simulated scales, a config file on disk, and an agent
 * that runs either inside the test or as a separate program. The constructor wires the scales and
 * writes the config, and both ways of starting the agent read that same file. Sales go into a
 * scale's memory at once, or wait in a pending list that the scale's count handler empties, and
 * both paths work under the scale's lock. What the head office received is read back from its
 * files as a multiset of item codes, so a lost sale and a doubled one both show.
 */
#include "agents/test_store.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "tools/chain/agent_config.hpp"
#include "tools/chain/hq_collect.hpp"
#include "tools/chain/outbox.hpp"

namespace kalto::test {

// The file name carries a hash of the password file's path, so configs for different password
// files can share a folder; the same path overwrites its earlier config.
std::string WriteHqConfig(const TestBroker& broker, const std::string& folder, const std::string& passwordFile) {
    nlohmann::json stores = nlohmann::json::array();
    for (const auto& s : broker.HqConfig().stores)
        stores.push_back({{"id", s.id}, {"jobKeyFile", s.jobKeyFile}, {"scales", s.scales}});
    const nlohmann::json config = {{"broker",
                                    {{"url", broker.Url()},
                                     {"ca", broker.CaFile()},
                                     {"user", "hq"},
                                     {"passwordFile", passwordFile},
                                     {"reconnectMaxSeconds", 1}}},
                                   {"stores", stores}};
    const std::string path = folder + "/hq-" + std::to_string(std::hash<std::string>()(passwordFile)) + ".json";
    WriteText(path, config.dump(2));
    return path;
}

TestStore::TestStore(const TestBroker& broker, std::string id_, StoreOptions options)
    : id(std::move(id_)), folder(FreshFolder("store-" + id)), configPath(folder + "/agent.json") {
    nlohmann::json scaleList = nlohmann::json::array();
    for (int i = 0; i < options.scales; ++i) {
        scales.push_back(std::make_unique<SimScale>());
        // The handler below holds its own shared pointers to this list and to the hook, so what a
        // test adds later reaches a handler that is already installed.
        auto sales = std::make_shared<std::vector<sim::SimSale>>();
        pending.push_back(sales);
        auto hook = std::make_shared<std::function<void()>>();
        countHooks.push_back(hook);
        // The count request of a sales pull: command 14, argument 128.
        scales.back()->scale.On(14, 128, [sales, hook](sim::ScaleSim& scale, const sim::Request&) {
            // The exchange empties the hook before running it, so it fires for one count only. It
            // runs before the pending sales reach the scale's memory, and the empty reply leaves
            // the answer to the scale's own handler, which then sees them.
            if (*hook) std::exchange(*hook, nullptr)();
            for (const auto& s : *sales) scale.memory.sales.Add(s);
            sales->clear();
            return std::optional<sim::Reply>();
        });
        scaleList.push_back({{"name", ScaleName(static_cast<std::size_t>(i))},
                             {"target", "udp:" + scales.back()->Target()},
                             {"options", options.scaleOptions}});
    }
    nlohmann::json config = {{"store", id},
                             {"broker",
                              {{"url", broker.Url()},
                               {"ca", broker.CaFile()},
                               {"passwordFile", broker.PasswordFile(id)},
                               {"keepAliveSeconds", 5},
                               {"reconnectMaxSeconds", 1}}},
                             {"jobKeyFile", broker.JobKeyFile(id)},
                             {"outbox", "outbox.db"},
                             {"salesEverySeconds", options.salesEverySeconds},
                             {"statusEverySeconds", options.statusEverySeconds},
                             {"receiptWaitSeconds", options.receiptWaitSeconds},
                             {"scales", scaleList}};
    WriteText(configPath, config.dump(2));
}

// The body runs before any member is destroyed, so the scales still exist while the agent stops.
TestStore::~TestStore() {
    StopAgent();
    if (process > 0) KillAgentProcess();
}

void TestStore::StartAgent(bool waitReady) {
    agent = std::make_unique<chain::Agent>(chain::ReadAgentConfig(configPath));
    agent->Start();
    if (waitReady && !WaitUntil([&] { return agent->Connected() && agent->ScaleChecks() >= 1; }))
        throw std::runtime_error("agent " + id + " did not connect and check its scales");
}

void TestStore::StopAgent() {
    if (agent) agent->Stop();
    agent.reset();
}

void TestStore::StartAgentProcess() {
    process = StartProgram({KALTO_CHAIN_PROGRAM, "agent", "--config", configPath}, folder + "/agent.log");
}

// The guard matters because kill with 0 or -1 signals a whole group of processes. Waiting for the
// child means it is really gone before a test opens its outbox or starts another, and resetting
// the pid makes a second call harmless.
void TestStore::KillAgentProcess() {
    if (process <= 0) return;
    ::kill(process, SIGKILL);
    ::waitpid(process, nullptr, 0);
    process = -1;
}

// Lets the agent end by itself; the wait has no time limit.
void TestStore::StopAgentProcess() {
    if (process <= 0) return;
    ::kill(process, SIGTERM);
    ::waitpid(process, nullptr, 0);
    process = -1;
}

std::string TestStore::OutboxId() const { return chain::Outbox(OutboxPath(), id).Id(); }

std::string TestStore::BatchFile(const std::string& hqFolder, std::size_t i, int64_t number) const {
    chain::ReceivedBatch b;
    b.store = id;
    b.scale = ScaleName(i);
    b.outbox = OutboxId();
    b.number = number;
    return chain::BatchFilePath(hqFolder, b);
}

// A log that does not exist yet reads as an empty string, so tests can poll this.
std::string TestStore::AgentLog() const {
    std::ifstream in(folder + "/agent.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

namespace {
sim::SimSale NewSale() {
    static std::atomic<int> next{100000};
    sim::SimSale sale;
    // The counter is shared by all stores and scales in the test program, so codes do not repeat:
    // the first 12 sales get 100000 to 100011.
    sale.pluCode = next++;
    sale.userId = 7;
    sale.unitPriceSteps = 199;
    sale.totalPriceSteps = 199;
    sale.name = "Item " + std::to_string(sale.pluCode);
    return sale;
}
}  // namespace

// The codes are returned at once, though the sales reach the scale only during its next count
// request.
std::vector<int> TestStore::AddSalesAtNextCount(std::size_t i, int count) {
    std::vector<int> codes;
    auto lock = scales.at(i)->scale.Lock();
    for (int k = 0; k < count; ++k) {
        pending[i]->push_back(NewSale());
        codes.push_back(pending[i]->back().pluCode);
    }
    return codes;
}

// Replaces a hook that has not fired yet.
void TestStore::AtNextCount(std::size_t i, std::function<void()> hook) {
    auto lock = scales.at(i)->scale.Lock();
    *countHooks[i] = std::move(hook);
}

std::vector<int> TestStore::AddSales(std::size_t i, int count) {
    std::vector<int> codes;
    auto lock = scales.at(i)->scale.Lock();
    for (int k = 0; k < count; ++k) {
        const sim::SimSale sale = NewSale();
        scales[i]->scale.memory.sales.Add(sale);
        codes.push_back(sale.pluCode);
    }
    return codes;
}

// Pending sales count too: 20 added for the next count read as 20 before that count and after it,
// until they leave the scale's memory. Zero therefore means that nothing is still waiting.
std::size_t TestStore::SalesOnScale(std::size_t i) {
    auto lock = scales.at(i)->scale.Lock();
    return scales[i]->scale.memory.sales.records.size() + pending[i]->size();
}

int32_t TestStore::Closings(std::size_t i) {
    auto lock = scales.at(i)->scale.Lock();
    return scales[i]->scale.memory.sales.closings;
}

std::multiset<int> TestStore::CollectedSales(const std::string& hqFolder) const {
    std::multiset<int> codes;
    const std::string dir = hqFolder + "/" + id;
    if (!std::filesystem::exists(dir)) return codes;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        // A batch still under its temporary name, such as one ending in .tmp123, has another
        // extension and is skipped.
        if (e.path().extension() != ".jsonl") continue;
        std::ifstream in(e.path());
        for (std::string line; std::getline(in, line);) {
            // Parsing without exceptions turns a broken line into a non-object, counted as -1, a
            // code no test sale has, so the comparison fails instead of missing it.
            const auto sale = nlohmann::json::parse(line, nullptr, false);
            codes.insert(sale.is_object() ? sale.value("LFCode", -1) : -1);
        }
    }
    return codes;
}

}  // namespace kalto::test
