// kalto-sim: a simulated label scale for development and tests without hardware.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "capture/capture_file.hpp"
#include "kalto_version.h"
#include "link/corvo_comm.hpp"
#include "platform/system.hpp"
#include "sim/file_text.hpp"
#include "sim/scale_sim.hpp"
#include "sim/serial_side.hpp"
#include "sim/udp_server.hpp"

namespace {

// The only link between the signal handler and main: the handler does no more than set it, since
// little else is allowed inside a signal handler, and main's loop looks at it every 200 ms.
std::atomic<bool> stopRequested{false};
extern "C" void OnSignal(int) { stopRequested = true; }

// The caller picks the stream: stdout when help was asked for, stderr after an unknown option, so
// that piped output stays free of error text.
void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: kalto-sim [--version] [--udp ADDRESS[:PORT]] [--login-code NNNN] [--silent] [--refuse]\n"
                 "                 [--weight KG | --unstable] [--load-plus FILE] [--sales FILE]\n"
                 "                 [--messages FILE.json] [--message-capacity N] [--history N]\n"
                 "                 [--serial [--speed BAUD] [--control ADDRESS:PORT]] [--capture FILE.pcapng]\n"
                 "  Answers as a label scale over UDP (default 127.0.0.1:5001) until interrupted.\n"
                 "  --serial          answers on a new pseudo-terminal instead (and over UDP too when --udp\n"
                 "                    is given), listening at BAUD (default 9600); prints the port's path.\n"
                 "  --control A:P     takes text commands (faults, speeds, the packet log) over UDP at A:P.\n"
                 "  --load-plus FILE  starts with the PLUs of a JSON array (LFCode, Name, Code, UnitPrice,\n"
                 "                    WeightUnit, Deptment, Tare, HotKey) in memory.\n"
                 "  --sales FILE      starts with the sales of a JSON array (sim/demo_sales.json) in memory.\n"
                 "  Files are UTF-8; their texts are kept in the scale's 8-bit code page.\n"
                 "  --messages: messages to hold, a JSON array of {\"Number\": n, \"MsgText\": \"...\"}\n"
                 "    (\"Long\": true keeps one as a long message; a text too long for one image is kept so).\n"
                 "  --message-capacity: report this capacity in the status block (else none, read as 1792).\n"
                 "  --history N       keep the N most recent frames received (default 16384).\n"
                 "  --capture FILE    writes every datagram and serial unit, both ways, to FILE (pcapng);\n"
                 "                    open it in Wireshark with tools/wireshark/kaltodrv.lua.\n");
}

// "ADDRESS[:PORT]": false when the port is no number from 1 to 65535.
bool SplitAddress(std::string value, std::string& address, int32_t& port) {
    // Without a colon the port keeps the value the caller put in, which is how a plain ADDRESS
    // gets the default. The split is at the first colon, so an IPv6 address such as ::1 is
    // refused: the rest, :1, is not all digits.
    if (const auto colon = value.find(':'); colon != std::string::npos) {
        const std::string digits = value.substr(colon + 1);
        // At most five digits keeps atoi within range. 70000 passes this test and is refused by
        // the range check below; 5001x and an empty port stop here.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
        port = std::atoi(digits.c_str());
        if (port < 1 || port > 65535) return false;
        value.resize(colon);
    }
    address = value;
    // A value such as :5001 has a good port but no address, and is refused here.
    return !address.empty();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kalto;
    std::string address = "127.0.0.1";
    int32_t port = ScaleUdpPort;
    sim::ScaleSim scale;
    bool udp = true;
    bool udpGiven = false;
    bool serial = false;
    int32_t speed = 9600;
    std::string control;
    std::string capturePath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--version") {
            std::printf("kalto-sim %s (%s)\n", KALTO_VERSION_TEXT, KALTO_BUILD_TARGET);
            return 0;
        }
        if (arg == "--udp" && hasValue) {
            const std::string value = argv[++i];
            if (!SplitAddress(value, address, port)) {
                std::fprintf(stderr, "kalto-sim: --udp %s: give ADDRESS or ADDRESS:PORT, the port from 1 to 65535\n",
                             value.c_str());
                return 2;
            }
            udpGiven = true;
        } else if (arg == "--serial") {
            serial = true;
        } else if (arg == "--control" && hasValue) {
            control = argv[++i];
        } else if (arg == "--capture" && hasValue) {
            capturePath = argv[++i];
        } else if (arg == "--speed" && hasValue) {
            speed = std::atoi(argv[++i]);
        } else if (arg == "--login-code" && hasValue) {
            scale.loginCode = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--load-plus" && hasValue) {
            if (const auto error = scale.memory.plus.LoadJson(argv[++i])) {
                std::fprintf(stderr, "kalto-sim: %s\n", error->c_str());
                return 1;
            }
        } else if (arg == "--weight" && hasValue) {
            scale.memory.weight.SetWeight(std::strtod(argv[++i], nullptr));
        } else if (arg == "--sales" && hasValue) {
            std::string error;
            if (!sim::LoadSalesJson(scale.memory.sales, argv[++i], error)) {
                std::fprintf(stderr, "kalto-sim: %s\n", error.c_str());
                return 2;
            }
        } else if (arg == "--unstable") {
            scale.memory.weight.SetUnstable();
        } else if (arg == "--messages" && hasValue) {
            const char* path = argv[++i];
            std::string error;
            const auto text = sim::ReadFileAsScaleText(path, error);
            if (!text) {
                std::fprintf(stderr, "kalto-sim: %s\n", error.c_str());
                return 2;
            }
            const int32_t loaded = scale.memory.messages.LoadJson(*text);
            if (loaded < 0) {
                std::fprintf(stderr, "kalto-sim: cannot load messages from %s\n", path);
                return 2;
            }
            std::printf("kalto-sim: %d messages loaded\n", loaded);
        } else if (arg == "--message-capacity" && hasValue) {
            scale.memory.status.messageCapacity = std::atoi(argv[++i]);
            scale.memory.status.capacityMarked = true;
        } else if (arg == "--history" && hasValue) {
            scale.SetHistoryLimit(static_cast<std::size_t>(std::strtoul(argv[++i], nullptr, 10)));
        } else if (arg == "--silent") {
            scale.faults.silent = true;
        } else if (arg == "--refuse") {
            scale.faults.refuseAll = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "kalto-sim: unknown option %s\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    udp = udpGiven || !serial;
    try {
        std::shared_ptr<CaptureFile> capture;
        if (!capturePath.empty()) capture = std::make_shared<CaptureFile>(capturePath, "kalto-sim");
        sim::UdpServer server(scale, ResolveHost(address, port));
        server.SetWireObserver(capture);
        if (udp) {
            try {
                server.Start();
            } catch (const std::exception& e) {
                // Never two scales on one address: the second would take the first one's traffic.
                std::fprintf(stderr,
                             "kalto-sim: cannot listen on udp %s:%d (%s): is another simulator running there? "
                             "Give another address with --udp\n",
                             address.c_str(), port, e.what());
                return 1;
            }
            std::printf("kalto-sim listening on udp %s\n", FormatEndpoint(server.Local()).c_str());
        }
        const auto line = serial ? sim::StartSerialSide(scale, speed, control, capture) : nullptr;
        if (capture) std::printf("kalto-sim capturing to %s\n", capturePath.c_str());
        std::fflush(stdout);
        while (!stopRequested) PauseMs(200);
        server.Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kalto-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
