#pragma once
// A simulated scale on a serial line served by a kalto-sim process of its own, steered over its
// control channel (the serial suites of the Windows build use one, since pseudo-terminals exist
// only on the native side). The port name and the control address come from the environment:
// KALTO_SERIAL_PORT and KALTO_SIM_CONTROL ("ADDRESS:PORT").
#include <string>
#include <vector>

namespace kalto::test {

struct RemoteArrival {
    int32_t lineSpeed = 0;
    bool heard = false;
    int32_t command = 0;
    int32_t argument = 0;
};

class RemoteSerialSim {
public:
    RemoteSerialSim();  // resets the simulator: clears its log and faults, listens at 9600
    bool Available() const { return !port.empty() && !control.empty(); }
    const std::string& Port() const { return port; }

    // One command and its answer; "" when the simulator did not answer.
    std::string Command(const std::string& line);
    int32_t Number(const std::string& line);
    std::vector<RemoteArrival> Arrivals();
    std::vector<int32_t> ArrivalSpeeds();

private:
    std::string port;
    std::string control;
};

}  // namespace kalto::test
