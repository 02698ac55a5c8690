#include "sim/control_server.hpp"

#include <sstream>

namespace kalto::sim {
namespace {

std::vector<std::size_t> ParseSizes(const std::string& text) {
    std::vector<std::size_t> sizes;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        // Zeros and empty items are dropped: 8,,0,3 gives 8 and 3. Text that is no number makes
        // stoul throw, which Execute answers with error.
        if (!item.empty() && std::stoul(item) > 0) sizes.push_back(static_cast<std::size_t>(std::stoul(item)));
    }
    return sizes;
}

// "19,17": bytes in decimal; "" or "0" alone: none.
std::vector<uint8_t> ParseBytes(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (const std::size_t b : ParseSizes(text)) bytes.push_back(static_cast<uint8_t>(b));
    return bytes;
}

}  // namespace

ControlServer::ControlServer(ScaleSim& s, SerialServer& line, Endpoint l) : scale(s), serial(line), service(l) {}

ControlServer::~ControlServer() { Stop(); }

void ControlServer::Start() {
    service.Start([this](std::span<const uint8_t> d, const Endpoint& from) { OnDatagram(d, from); });
}

void ControlServer::Stop() { service.Stop(); }

std::string ControlServer::Execute(const std::string& line) {
    std::istringstream in(line);
    std::string verb, value;
    in >> verb >> value;
    try {
        const auto number = [&] { return std::stol(value); };
        if (verb == "listen") return std::to_string(serial.ListenSpeed());
        if (verb == "line") return std::to_string(serial.LineSpeed());
        if (verb == "loggedin") {
            auto hold = scale.Lock();
            return scale.loggedIn ? "1" : "0";
        }
        if (verb == "arrivals") {
            std::string out;
            for (const SerialArrival& a : serial.Arrivals()) {
                if (!out.empty()) out += ' ';
                out += std::to_string(a.lineSpeed) + ":" + (a.heard ? "1" : "0") + ":" + std::to_string(a.command) + ":" +
                       std::to_string(a.argument);
            }
            return out;
        }
        if (verb == "clear") {
            serial.ClearArrivals();
            scale.ClearReceived();
            return "ok";
        }
        if (verb == "speed") {
            serial.SetListenSpeed(static_cast<int32_t>(number()));
            return "ok";
        }
        if (verb == "silent" || verb == "dropfirst") {
            auto hold = scale.Lock();
            if (verb == "silent") scale.faults.silent = number() != 0;
            if (verb == "dropfirst") scale.faults.dropFirst = static_cast<int32_t>(number());
            return "ok";
        }
        if (verb == "replay") {
            // Each data reply follows a copy of the one before it.
            auto hold = scale.Lock();
            scale.faults.replayPrevious = number() != 0;
            scale.faults.replayed = ReplyWindow{};
            return "ok";
        }
        if (verb == "wrongsum") faults.wrongSumReplies = static_cast<int32_t>(number());
        else if (verb == "trailer") faults.controlTrailer = ParseBytes(value);
        else if (verb == "hangup") faults.hangUpOnFrame = number() != 0;
        else if (verb == "chunks") faults.chunks = ParseSizes(value);
        else if (verb == "length") faults.packetLength = static_cast<int32_t>(number());
        else if (verb == "burst") faults.burstLength = static_cast<std::size_t>(number());
        else if (verb == "noise") faults.noise = ParseBytes(value);
        else if (verb == "noiseevery") faults.noiseEveryMs = static_cast<int32_t>(number());
        else return "error";
        serial.SetFaults(faults);
        return "ok";
    } catch (const std::exception&) {
        return "error";
    }
}

void ControlServer::OnDatagram(std::span<const uint8_t> datagram, const Endpoint& from) {
    const std::string answer = Execute(std::string(datagram.begin(), datagram.end()));
    // Sent from the socket the command came in on, so the client sees the answer come from the
    // address it wrote to.
    service.socket.SendTo(from, std::span(reinterpret_cast<const uint8_t*>(answer.data()), answer.size()));
}

}  // namespace kalto::sim
