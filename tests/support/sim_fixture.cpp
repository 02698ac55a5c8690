#include "support/sim_fixture.hpp"

#include <atomic>

namespace kalto::test {

std::string NextLoopbackAddress() {
    static std::atomic<int> next{0};
    const int n = next++;
    return "127." + std::to_string(10 + TestNetIndex) + "." + std::to_string(n / 250) + "." +
           std::to_string(2 + n % 250);
}

bool SimulatorsNeedOwnPorts() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

namespace {
int32_t NextPort() {
    static std::atomic<int> next{0};
    // Below the system's ephemeral ports, 60 to a suite.
    return 20000 + TestNetIndex * 60 + next++ % 60;
}
}  // namespace

SimScale::SimScale()
    : SimScale(SimulatorsNeedOwnPorts() ? "127.0.0.1" : NextLoopbackAddress(),
               SimulatorsNeedOwnPorts() ? NextPort() : 5001) {}

SimScale::SimScale(const std::string& a, int32_t p) : address(a), port(p) { Start(nullptr); }

SimScale::SimScale(std::shared_ptr<WireObserver> wire)
    : address(SimulatorsNeedOwnPorts() ? "127.0.0.1" : NextLoopbackAddress()),
      port(SimulatorsNeedOwnPorts() ? NextPort() : 5001) {
    Start(std::move(wire));
}

void SimScale::Start(std::shared_ptr<WireObserver> wire) {
    server = std::make_unique<sim::UdpServer>(scale, ResolveHost(address, port));
    server->SetWireObserver(std::move(wire));
    server->Start();
}

std::string SimScale::Target() const { return port == 5001 ? address : address + ":" + std::to_string(port); }

SimScale::~SimScale() { server->Stop(); }


}  // namespace kalto::test
