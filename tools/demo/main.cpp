// kalto-demo: one session against the built-in simulated scale, printed step by step.
#include <cstdio>
#include <string>

#include "link/corvo_comm.hpp"
#include "sim/scale_sim.hpp"
#include "sim/udp_server.hpp"

namespace {

// Shows only the first 64 bytes, as four rows of 16 labelled with decimal offsets 000, 016, 032
// and 048.
void PrintBlock(const kalto::WorkArea& payload) {
    for (std::size_t row = 0; row < 4; ++row) {
        std::printf("    %03zu:", row * 16);
        for (std::size_t i = 0; i < 16; ++i) std::printf(" %02X", payload[row * 16 + i]);
        std::printf("\n");
    }
    std::printf("    ... (256 bytes)\n");
}

}  // namespace

int main() {
    using namespace kalto;
    sim::ScaleSim scale;
    for (std::size_t i = 0; i < scale.memory.defaultBlock.size(); ++i) {
        // Each byte holds the low eight bits of its index, so the printed block shows at a glance
        // whether bytes are in place: offset 16 should read 10 hex.
        scale.memory.defaultBlock[i] = static_cast<uint8_t>(i);
    }
    sim::UdpServer server(scale, Endpoint{0x7F000001, 0});
    try {
        server.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kalto-demo: cannot start the simulated scale: %s\n", e.what());
        return 1;
    }
    const Endpoint at = server.Local();
    std::printf("Simulated scale listening on udp %s\n", FormatEndpoint(at).c_str());

    TCorvoComm link;
    link.Mode = tmTCPIP;
    link.Host = "127.0.0.1";
    link.Port = at.port;
    const bool loggedIn = link.Login(scale.loginCode);
    std::printf("1. login ............ %s\n", loggedIn ? "acknowledged" : "FAILED");
    if (!loggedIn) return 1;

    link.ClearPayload();
    const bool read = link.RequestData(14, 3);
    std::printf("2. block read 14/3 .. %s\n", read ? "reply received" : "FAILED");
    if (read) PrintBlock(link.Payload);

    // Logout is tried even after a failed read; the exit code is 0 only when all three steps
    // succeeded.
    const bool loggedOut = link.Logout(scale.loginCode);
    std::printf("3. logout ........... %s\n", loggedOut ? "acknowledged" : "FAILED");
    std::printf("The scale received %zu frames.\n", scale.ReceivedCount());
    server.Stop();
    return loggedIn && read && loggedOut ? 0 : 1;
}
