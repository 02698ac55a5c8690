#pragma once
// A simulated scale inside the tool, on an ephemeral loopback port: the default target, and the
// stand-in that --dry-run pushes to so that the frames can be shown without a scale.
#include <memory>

#include "sim/scale_sim.hpp"
#include "sim/udp_server.hpp"

namespace kalto::cli {

class EmbeddedScale {
public:
    // Starts answering at once; throws CliError(LocalError) when no socket can be had.
    EmbeddedScale();
    ~EmbeddedScale();
    EmbeddedScale(const EmbeddedScale&) = delete;
    EmbeddedScale& operator=(const EmbeddedScale&) = delete;

    sim::ScaleSim scale;
    Endpoint Local() const { return server->Local(); }

private:
    std::unique_ptr<sim::UdpServer> server;
};

}  // namespace kalto::cli
