#pragma once
// A text control channel for a simulator running in a process of its own (the serial suites run
// under wine talk to a native simulator this way). One datagram per command, one per answer,
// on a loopback address:
//   speed N | listen | line | silent 0/1 | dropfirst N | wrongsum N | chunks A,B,.. | length N
//   | burst N | trailer B,B,.. (bytes after a control reply) | replay 0/1 | hangup 0/1 | clear
//   | arrivals | loggedin
// Answers "ok", a number, or for arrivals "SPEED:HEARD:COMMAND:ARGUMENT" items separated by
// blanks; "error" for anything else.
#include <atomic>
#include <string>
#include <thread>

#include "sim/serial_server.hpp"
#include "sim/datagram_service.hpp"

namespace kalto::sim {

class ControlServer {
public:
    ControlServer(ScaleSim& scale, SerialServer& serial, Endpoint local);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    void Start();  // throws SocketError
    void Stop();
    // The answer to one command line.
    std::string Execute(const std::string& command);

private:
    void OnDatagram(std::span<const uint8_t> datagram, const Endpoint& from);

    ScaleSim& scale;
    SerialServer& serial;
    SerialFaults faults;
    DatagramService service;
};

}  // namespace kalto::sim
