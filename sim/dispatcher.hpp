#pragma once
// How the simulated scale answers a frame: handlers registered per command (and argument), each
// store of the scale's memory registering its own. The first handler that answers wins.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "link/frame.hpp"

namespace kalto::sim {

class ScaleSim;

// A received frame, read-only, with its fields picked out.
struct Request {
    std::span<const uint8_t> bytes;  // the whole datagram or decoded frame
    uint8_t command = 0;
    uint16_t argument = 0;
    std::span<const uint8_t> payload;  // 256 bytes (shorter when the frame was short)
};

// What the scale sends back: nothing, a control byte, or a data frame.
struct Reply {
    enum Kind { None, Ack, Refuse, Data } kind = None;
    std::array<uint8_t, FrameSize> frame{};  // for Data: the whole reply frame, sum included

    static Reply Acknowledge() { return Reply{Ack, {}}; }
    static Reply Refusal() { return Reply{Refuse, {}}; }
    // A data reply carrying the request's command and argument and the given payload.
    static Reply WithPayload(const Request& request, std::span<const uint8_t> payload);
};

using Handler = std::function<std::optional<Reply>(ScaleSim&, const Request&)>;
constexpr int32_t AnyArgument = -1;

class Dispatcher {
public:
    void On(uint8_t command, int32_t argument, Handler handler);
    // Ahead of every handler registered so far.
    void First(uint8_t command, int32_t argument, Handler handler);
    // Tried only after every handler registered with On has declined.
    void Otherwise(uint8_t command, int32_t argument, Handler handler);
    Reply Dispatch(ScaleSim& scale, const Request& request) const;

private:
    struct Entry {
        uint8_t command;
        int32_t argument;
        Handler handler;
    };
    static std::optional<Reply> TryEntries(const std::vector<Entry>& list, ScaleSim& scale, const Request& request);
    std::vector<Entry> entries;
    std::vector<Entry> fallbacks;
};

}  // namespace kalto::sim
