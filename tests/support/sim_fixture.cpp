#include "support/sim_fixture.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <system_error>

namespace kalto::test {

extern int TestCaseSlot;  // set by the test program's main

namespace {

// Where this build's range of slots begins: the same program built in two trees (two checkouts
// testing at once on one machine) takes its cases' addresses from different places, so their
// simulators and brokers do not meet on one address. One tree always gets the same place.
int BuildSlotOffset() {
    std::error_code failed;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed) return 0;
    return static_cast<int>(std::hash<std::string>{}(program.parent_path().string()) % 625);
}

}  // namespace

std::string NextLoopbackAddress() {
    // Each case of the suite its own 100 addresses of the suite's 62500 (a case run alone by
    // CTest runs beside the suite's other cases).
    static const int offset = BuildSlotOffset();
    static std::atomic<int> next{0};
    const int n = ((TestCaseSlot + offset) * 100 + next++) % (250 * 250);
    return "127." + std::to_string(10 + TestNetIndex) + "." + std::to_string(n / 250) + "." + std::to_string(2 + n % 250);
}

bool SimulatorsNeedOwnPorts() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

bool NoticesGoToStandardError() { return !SimulatorsNeedOwnPorts(); }

// Under wine the system picks a free port (port 0), so no two simulators, of this program or of
// any other running at the same time, ever share one.
SimScale::SimScale()
    : SimScale(SimulatorsNeedOwnPorts() ? "127.0.0.1" : NextLoopbackAddress(), SimulatorsNeedOwnPorts() ? 0 : 5001) {}

SimScale::SimScale(const std::string& a, int32_t p) : address(a), port(p) { Start(nullptr); }

SimScale::SimScale(std::shared_ptr<WireObserver> wire)
    : address(SimulatorsNeedOwnPorts() ? "127.0.0.1" : NextLoopbackAddress()), port(SimulatorsNeedOwnPorts() ? 0 : 5001) {
    Start(std::move(wire));
}

void SimScale::Start(std::shared_ptr<WireObserver> wire) {
    server = std::make_unique<sim::UdpServer>(scale, ResolveHost(address, port));
    server->SetWireObserver(std::move(wire));
    server->Start();
    port = server->Local().port;
}

std::string SimScale::Target() const { return port == 5001 ? address : address + ":" + std::to_string(port); }

SimScale::~SimScale() { server->Stop(); }


}  // namespace kalto::test
