#pragma once
// One store for the agent tests: simulated scales on loopback, the agent's configuration and
// outbox in a folder of their own, the agent in this process or as a process of its own.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chain_support/test_broker.hpp"
#include "support/sim_fixture.hpp"
#include "support/wait_until.hpp"
#include "tools/chain/agent.hpp"

namespace kalto::test {

struct StoreOptions {
    int scales = 2;
    int salesEverySeconds = 0;  // 0: sales only by job
    int statusEverySeconds = 3600;
    int receiptWaitSeconds = 600;                         // a sent batch without its receipt goes out again after this
    std::string scaleOptions = "interval=600;retries=4";  // every scale's handle options
};

class TestStore {
public:
    TestStore(const TestBroker& broker, std::string id, StoreOptions options = {});
    ~TestStore();

    const std::string& Id() const { return id; }
    const std::string& ConfigPath() const { return configPath; }
    std::string OutboxPath() const { return folder + "/outbox.db"; }
    // The outbox's own id (made now when there is no outbox yet), and the head office's file
    // of the store's batch `number` of scale i under it.
    std::string OutboxId() const;
    std::string BatchFile(const std::string& hqFolder, std::size_t i, int64_t number) const;
    SimScale& Scale(std::size_t i) { return *scales.at(i); }
    std::size_t ScaleCount() const { return scales.size(); }
    std::string ScaleName(std::size_t i) const { return "scale" + std::to_string(i + 1); }

    // In this process; waits until it is connected and has checked its scales once.
    void StartAgent(bool waitReady = true);
    void StopAgent();
    chain::Agent& Agent() { return *agent; }
    void StartAgentProcess();  // kalto agent, a process of its own
    void KillAgentProcess();   // SIGKILL
    void StopAgentProcess();   // SIGTERM
    pid_t AgentPid() const { return process; }
    // What the agent processes of this store wrote on stderr.
    std::string AgentLog() const;

    // Adds `count` sales to scale i, with item numbers unique across the test; answers them.
    // Only while no agent may be pulling: the scale's closing drops every record it holds, also
    // one made after the pull counted them.
    std::vector<int> AddSales(std::size_t i, int count);
    // The same sales, made on the scale just before the next pull counts its records (while an
    // agent collects on its own).
    std::vector<int> AddSalesAtNextCount(std::size_t i, int count);
    // Runs `hook` (on the simulator's thread) when scale i next gets a pull's count request.
    void AtNextCount(std::size_t i, std::function<void()> hook);
    // Sales still on the scale (or still to be made at its next count), and closings it received.
    std::size_t SalesOnScale(std::size_t i);
    int32_t Closings(std::size_t i);
    // Item numbers of every sale in the head office's files of this store (with repeats).
    std::multiset<int> CollectedSales(const std::string& folder) const;

private:
    std::string id;
    std::string folder;
    std::string configPath;
    std::vector<std::unique_ptr<SimScale>> scales;
    // Per scale, the sales its next count request makes (guarded by the scale's lock).
    std::vector<std::shared_ptr<std::vector<sim::SimSale>>> pending;
    std::vector<std::shared_ptr<std::function<void()>>> countHooks;
    std::unique_ptr<chain::Agent> agent;
    pid_t process = -1;
};

// A head-office configuration file in the folder (kalto hq --config), logging in as hq with the
// password in passwordFile.
std::string WriteHqConfig(const TestBroker& broker, const std::string& folder, const std::string& passwordFile);

}  // namespace kalto::test
