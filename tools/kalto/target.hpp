#pragma once
// Where a command goes: a scale over UDP, a scale on a serial port, or the embedded simulator.
// On the command line a target is given by flags; in a fleet file by one string a line:
//   udp:HOST[:PORT]      serial:PORT[:BAUD]      sim
#include <cstdint>
#include <string>
#include <vector>

namespace kalto::cli {

struct TargetSpec {
    enum Kind { Sim, Udp, Serial } kind = Sim;
    std::string host;       // Udp
    int32_t port = 5001;    // Udp
    std::string portName;   // Serial
    int32_t baud = 9600;    // Serial

    // "udp:10.0.0.5:5001", "serial:/dev/ttyUSB0:9600", "sim".
    std::string Describe() const;
};

// Parses one target string; throws CliError(BadInput) naming what is wrong.
TargetSpec ParseTarget(const std::string& text);

struct FleetEntry {
    TargetSpec target;
    int line = 0;  // line of the fleet file
};

// One target a line; blank lines and text after '#' are ignored. Throws CliError(BadInput)
// with the file and line of the first bad entry, or when the file lists no target.
std::vector<FleetEntry> ReadFleetFile(const std::string& path);

// The serial speeds a scale runs at; the code the link uses for one, or -1.
int32_t BaudCode(int32_t baud);

}  // namespace kalto::cli
