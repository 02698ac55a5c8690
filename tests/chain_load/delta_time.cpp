// How long an items job takes on one scale whose memory is full (20480 items): a delta push of a
// price change of a share of the items, and a full push, as the agent runs them, over UDP to a
// simulated scale on loopback, or over a pseudo-terminal at 9600 baud to a simulated scale that
// answers only after the line time of each packet (10 bits a byte) has passed. Not a test: its
// figures go to docs/PERFORMANCE.md.
//   delta_time udp|serial [delta|full] [items=20480] [percent=1] [sample=16]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "sim/serial_server.hpp"
#include "support/serial_sim.hpp"
#include "support/sim_fixture.hpp"
#include "tools/chain/items_push.hpp"
#include "tools/chain/verified_items.hpp"

#include "chain_load/load_net.hpp"

using namespace kalto;

namespace {

nlohmann::json FullList(int count) {
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
        items.push_back(
            {{"LFCode", 100000 + i}, {"Name", "Item " + std::to_string(i)}, {"UnitPrice", (100 + i % 900) / 100.0}});
    return items;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: delta_time udp|serial [delta|full] [items=20480] [percent=1] [sample=16]\n";
        return 2;
    }
    const std::string transport = argv[1];
    const bool full = argc > 2 && std::string(argv[2]) == "full";
    const int count = argc > 3 ? std::atoi(argv[3]) : 20480;
    const double percent = argc > 4 ? std::atof(argv[4]) : 1.0;
    const int sample = argc > 5 ? std::atoi(argv[5]) : 16;

    // The memory filled over UDP (fast), then copied to the serial scale when that is measured.
    test::SimScale udp;
    test::SerialSimScale serial(9600);
    const nlohmann::json list = FullList(count);
    const std::string folder = "/tmp/delta-time-" + std::to_string(getpid());
    std::system(("mkdir -p " + folder).c_str());
    chain::VerifiedItems state(folder + "/outbox.db");
    std::mt19937 random(1);
    {
        auto session = chain::OpenScale({"fill", "udp:" + udp.Target(), "retries=4;interval=600"});
        if (!session) {
            std::cerr << "open: " << session.Failure().text << "\n";
            return 1;
        }
        chain::Job job;
        job.id = "fill";
        job.kind = chain::JobKind::Items;
        job.full = true;
        job.data = list;
        const auto filled = chain::PushItemsList(**session, state, "scale", job, 16, random);
        if (filled.failure) {
            std::cerr << "fill: " << filled.failure->text << "\n";
            return 1;
        }
    }
    if (transport == "serial") {
        auto from = udp.scale.Lock();
        auto to = serial.scale.Lock();
        serial.scale.memory.plus = udp.scale.memory.plus;
        sim::SerialFaults paced;
        paced.lineTime = true;
        serial.server.SetFaults(paced);
    }
    const std::string target = transport == "serial" ? "serial:" + serial.Port() + ":9600" : "udp:" + udp.Target();

    // The price change: every (100 / percent)-th item.
    chain::Job job;
    job.id = "change";
    job.kind = chain::JobKind::Items;
    job.full = full;
    job.data = list;
    const int every = std::max(1, static_cast<int>(100.0 / percent));
    int changed = 0;
    for (int i = 0; i < count; i += every, ++changed) job.data[static_cast<std::size_t>(i)]["UnitPrice"] = 0.99;

    const auto start = std::chrono::steady_clock::now();
    auto session = chain::OpenScale({"scale", target, "retries=4;interval=2000"});
    if (!session) {
        std::cerr << "open " << target << ": " << session.Failure().text << "\n";
        return 1;
    }
    const auto outcome = chain::PushItemsList(**session, state, "scale", job, static_cast<std::size_t>(sample), random);
    session->reset();
    const double took = Seconds(start);
    if (outcome.failure) {
        std::cerr << "push: " << outcome.failure->text << "\n";
        return 1;
    }
    std::printf("| %s | %s | %d | %d | %zu | %lld | %lld | %.2f |\n", transport.c_str(), outcome.mode.c_str(), count,
                changed, outcome.changed + outcome.added, static_cast<long long>(outcome.written),
                static_cast<long long>(outcome.sampled), took);
    if (!outcome.fallback.empty()) std::printf("(full push: %s)\n", outcome.fallback.c_str());
    std::system(("rm -rf " + folder).c_str());
    return 0;
}
