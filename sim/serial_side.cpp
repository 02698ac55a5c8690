#include "sim/serial_side.hpp"

#include <cstdio>

#include "sim/serial_server.hpp"

namespace kalto::sim {

std::shared_ptr<void> StartSerialSide(ScaleSim& scale, int32_t speed) {
    auto server = std::make_shared<SerialServer>(scale, speed);
    server->Start();
    std::printf("kalto-sim serial port %s at %d baud\n", server->PortPath().c_str(), speed);
    return server;
}

}  // namespace kalto::sim
