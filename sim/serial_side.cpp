/*
 * Runs the serial server and, when asked for, a control server beside it as one object.
 * StartSerialSide hands it out as a shared_ptr<void>, and releasing the last copy still runs the
 * SerialSide destructor, which stops both. The scale is held by reference, so it must outlive the
 * handle.
 */
#include "sim/serial_side.hpp"

#include <cstdio>
#include <cstdlib>

#include "sim/control_server.hpp"
#include "sim/serial_server.hpp"

namespace kalto::sim {
namespace {

struct SerialSide {
    SerialServer serial;
    std::unique_ptr<ControlServer> control;
    SerialSide(ScaleSim& scale, int32_t speed) : serial(scale, speed) {}
    ~SerialSide() {
        // Control was given the serial server, so it stops first.
        if (control) control->Stop();
        serial.Stop();
    }
};

}  // namespace

std::shared_ptr<void> StartSerialSide(ScaleSim& scale, int32_t speed, const std::string& control,
                                      std::shared_ptr<WireObserver> wire) {
    auto side = std::make_shared<SerialSide>(scale, speed);
    side->serial.SetWireObserver(std::move(wire));
    side->serial.Start();
    std::printf("kalto-sim serial port %s at %d baud\n", side->serial.PortPath().c_str(), speed);
    if (!control.empty()) {
        const std::size_t colon = control.rfind(':');
        const std::string host = control.substr(0, colon);
        // Split at the last colon: HOST:5000 gives port 5000, no colon gives port 0.
        const int32_t port = colon == std::string::npos ? 0 : std::atoi(control.c_str() + colon + 1);
        side->control = std::make_unique<ControlServer>(scale, side->serial, ResolveHost(host, port));
        side->control->Start();
        std::printf("kalto-sim control on udp %s\n", control.c_str());
    }
    return side;
}

}  // namespace kalto::sim
