/*
 * Steers a separate simulator process over UDP: each call sends one text line and reads one
 * datagram back. The constructor takes both addresses from the environment and resets the
 * simulator, and the log queries parse the text answers that come back.
 */
#include "support/remote_serial_sim.hpp"

#include <cstdlib>
#include <sstream>

#include "platform/udp_socket.hpp"

namespace kalto::test {
namespace {

constexpr int32_t AnswerWaitMs = 3000;

// getenv gives null for an unset variable, which must not reach the std::string constructor.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

RemoteSerialSim::RemoteSerialSim() : port(Environment("KALTO_SERIAL_PORT")), control(Environment("KALTO_SIM_CONTROL")) {
    // Without both variables no command may go out, since Command would have no address to split.
    if (!Available()) return;
    for (const char* reset :
         {"silent 0", "dropfirst 0", "wrongsum 0", "chunks 0", "length -1", "burst 0", "trailer 0", "speed 9600", "clear"}) {
        Command(reset);
    }
}

std::string RemoteSerialSim::Command(const std::string& line) {
    const std::size_t colon = control.rfind(':');
    const Endpoint to = ResolveHost(control.substr(0, colon), std::atoi(control.c_str() + colon + 1));
    // A new socket per command keeps a late answer to an earlier one from being read as this
    // one's.
    UdpSocket socket;
    socket.SendTo(to, std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
    if (!socket.WaitReadable(AnswerWaitMs)) return "";
    std::array<uint8_t, 2048> buffer{};
    Endpoint from;
    const int32_t n = socket.Receive(buffer, from);
    return n > 0 ? std::string(buffer.begin(), buffer.begin() + n) : std::string();
}

// No answer also gives 0, just like a true zero.
int32_t RemoteSerialSim::Number(const std::string& line) { return std::atoi(Command(line).c_str()); }

std::vector<RemoteArrival> RemoteSerialSim::Arrivals() {
    std::vector<RemoteArrival> list;
    std::istringstream in(Command("arrivals"));
    std::string item;
    while (in >> item) {
        RemoteArrival a;
        char sep = 0;
        int heard = 0;
        std::istringstream fields(item);
        // For example "9600:1:77:5" gives speed 9600, heard, command 77, argument 5; any separator
        // character passes.
        fields >> a.lineSpeed >> sep >> heard >> sep >> a.command >> sep >> a.argument;
        a.heard = heard != 0;
        list.push_back(a);
    }
    return list;
}

std::vector<int32_t> RemoteSerialSim::ArrivalSpeeds() {
    std::vector<int32_t> speeds;
    for (const RemoteArrival& a : Arrivals()) speeds.push_back(a.lineSpeed);
    return speeds;
}

}  // namespace kalto::test
