/*
 * Runs a simulated scale for as long as the object lives and reports a failed start as a CliError.
 */
#include "tools/kalto/embedded_scale.hpp"

#include "tools/kalto/exit_codes.hpp"

namespace kalto::cli {

constexpr uint32_t Loopback = 0x7F000001;

EmbeddedScale::EmbeddedScale() {
    // Port 0 lets the system pick a free one.
    server = std::make_unique<sim::UdpServer>(scale, Endpoint{Loopback, 0});
    try {
        server->Start();
    } catch (const std::exception& e) {
        throw CliError(Exit::LocalError, std::string("cannot start the embedded simulator: ") + e.what());
    }
}

EmbeddedScale::~EmbeddedScale() { server->Stop(); }

}  // namespace kalto::cli
