#pragma once
// Where a command goes: a scale over UDP, a scale on a serial port, or the embedded simulator.
// On the command line a target is given by flags (or KALTO_TARGET); in a fleet file by one
// string a line, optionally with the settings file for that scale:
//   udp:HOST[:PORT]      serial:PORT[:BAUD]      sim      udp:HOST settings=store12.ini
#include <cstdint>
#include <string>
#include <vector>

namespace kalto::cli {

struct TargetSpec {
    enum Kind { Sim, Udp, Serial } kind = Sim;
    std::string host;          // Udp
    int32_t port = 5001;       // Udp
    std::string portName;      // Serial
    int32_t baud = 9600;       // Serial
    std::string settingsPath;  // fleet: this scale's own settings file; empty: the --settings one
    std::string codePage;      // fleet: this scale's code page (codepage=); empty: the --codepage one

    // "udp:10.0.0.5:5001", "serial:/dev/ttyUSB0:9600", "sim".
    std::string Describe() const;
};

// Parses one target string; throws CliError(BadInput) naming what is wrong.
TargetSpec ParseTarget(const std::string& text);

struct FleetEntry {
    TargetSpec target;
    int line = 0;  // line of the fleet file
};

// One target a line, then optionally "settings=FILE" (relative to the fleet file's folder) and
// "codepage=NAME" (cp1252 or latin1);
// blank lines and text after '#' are ignored. Throws CliError(BadInput) naming the file and
// line of every bad entry and of a target listed twice, or when the file lists no target.
std::vector<FleetEntry> ReadFleetFile(const std::string& path);

// The serial speeds a scale runs at; the code the link uses for one, or -1.
int32_t BaudCode(int32_t baud);

}  // namespace kalto::cli
