// The chain's load run: N store agents (processes of their own, one simulated scale each; or
// with "groups" up to 50 agents and their scales in each of a few processes, one connection
// per agent: libmosquitto's loop waits with select, so one process holds no more than about
// 1000 descriptors) against one broker, one items job to every store. Prints the time from the
// publish to the last result, and the CPU time of the broker and of the agents over the run, as
// a Markdown table row for docs/PERFORMANCE.md.
//   chain_load [agents=100] [processes|groups]
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agents/test_store.hpp"
#include "chain_support/listener.hpp"
#include "chain_support/test_broker.hpp"
#include "tools/chain/hq_push.hpp"
#include "tools/chain/topics.hpp"

#include "chain_load/load_net.hpp"

using namespace kalto;

namespace {

// User plus system CPU seconds of a process so far (from /proc).
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoull(f);
        if (i == 15) stime = std::stoull(f);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
    const int agents = argc > 1 ? std::atoi(argv[1]) : 100;
    const bool grouped = argc > 2 && std::string(argv[2]) == "groups";
    constexpr int PerGroup = 50;
    // A connection, a scale's sockets and an outbox's three files per agent, the broker's too.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    std::vector<std::string> ids;
    for (int i = 0; i < agents; ++i) ids.push_back("L" + std::to_string(i + 1));
    test::TestBroker broker(ids);
    broker.Start();
    std::vector<std::unique_ptr<test::TestStore>> stores;
    std::vector<pid_t> groups;
    int stop[2] = {-1, -1};
    if (grouped) {
        // Each group a process of its own with its agents in it, until this one closes the pipe.
        if (::pipe(stop) != 0) return 1;
        for (int first = 0; first < agents; first += PerGroup) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(stop[1]);
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                for (int i = 0; i < first; ++i) test::NextLoopbackAddress();  // the earlier groups' scales
                std::vector<std::unique_ptr<test::TestStore>> mine;
                for (int i = first; i < std::min(first + PerGroup, agents); ++i) {
                    mine.push_back(std::make_unique<test::TestStore>(broker, ids[i], test::StoreOptions{.scales = 1}));
                    mine.back()->StartAgent(false);
                }
                char c;
                while (::read(stop[0], &c, 1) > 0) {
                }
                for (auto& s : mine) s->StopAgent();
                ::_exit(0);
            }
            groups.push_back(child);
        }
        ::close(stop[0]);
    } else {
        for (const auto& id : ids)
            stores.push_back(std::make_unique<test::TestStore>(broker, id, test::StoreOptions{.scales = 1}));
    }
    test::Listener hq(broker, "hq", {chain::AllStores("status"), chain::AllStores("results/#")});
    if (!hq.WaitConnected()) return 1;
    for (auto& s : stores) s->StartAgentProcess();
    // Every agent is up and has reported its scale once.
    const bool up = test::WaitUntil(
        [&] {
            int online = 0;
            for (const auto& r : hq.All())
                if (r.topic.find("/status") != std::string::npos && r.payload.find("\"reachable\":true") != std::string::npos)
                    ++online;
            return online >= agents;
        },
        120000);
    if (!up) {
        std::cerr << "not every agent came up\n";
        return 1;
    }
    std::vector<pid_t> pids;
    for (auto& s : stores) pids.push_back(s->AgentPid());
    pids.insert(pids.end(), groups.begin(), groups.end());  // their agents with the scales' simulators
    const pid_t brokerPid = broker.Pid();
    double agentsBefore = 0;
    for (pid_t p : pids) agentsBefore += CpuSeconds(p);
    const double brokerBefore = CpuSeconds(brokerPid);

    chain::PushRequest push;
    push.kind = chain::JobKind::Items;
    push.dataFile = std::string(KALTO_EXAMPLES_DIR) + "/items.json";
    const auto start = std::chrono::steady_clock::now();
    const std::string job = chain::PushJob(broker.HqConfig(), push);
    const std::string marker = "/results/" + job + "/";
    int ok = 0;
    const bool all = test::WaitUntil(
        [&] {
            int results = 0;
            ok = 0;
            for (const auto& r : hq.All())
                if (r.topic.find(marker) != std::string::npos) {
                    ++results;
                    ok += r.payload.find("\"ok\":true") != std::string::npos;
                }
            return results >= agents;
        },
        300000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double agentsAfter = 0;
    for (pid_t p : pids) agentsAfter += CpuSeconds(p);
    const double brokerAfter = CpuSeconds(brokerPid);
    // Then idle: what the connections cost while nothing happens.
    constexpr int IdleSeconds = 10;
    std::this_thread::sleep_for(std::chrono::seconds(IdleSeconds));
    double agentsIdle = 0;
    for (pid_t p : pids) agentsIdle += CpuSeconds(p);
    const double brokerIdle = CpuSeconds(brokerPid);
    for (auto& s : stores) s->StopAgentProcess();
    if (grouped) {
        ::close(stop[1]);
        for (pid_t g : groups) ::waitpid(g, nullptr, 0);
    }
    std::printf(
        "| %d agents (%s), 1 scale each, items job (%zu items) | %s %.2f s | broker %.2f s CPU | agents %.2f s CPU in all | "
        "idle %d s: broker %.2f s, agents %.2f s CPU | %d of %d ok |\n",
        agents, grouped ? "groups of 50 in a process" : "a process each", chain::ReadRecordsFile(push.dataFile).size(),
        all ? "publish to last result" : "INCOMPLETE after", seconds, brokerAfter - brokerBefore, agentsAfter - agentsBefore,
        IdleSeconds, brokerIdle - brokerAfter, agentsIdle - agentsAfter, ok, agents);
    return all && ok == agents ? 0 : 1;
}
