/*
 * Finds the simulated scale's reply to a request by trying registered handlers in order. Dispatch
 * goes through the entries first, then the fallbacks, and refuses when none answers. A handler
 * that returns nothing declines, and the search goes on to the next match.
 */
#include "sim/dispatcher.hpp"

#include <algorithm>

namespace kalto::sim {

Reply Reply::WithPayload(const Request& request, std::span<const uint8_t> payload) {
    Reply r{Data, {}};
    r.frame[0] = request.command;
    // Low byte first: argument 0x1234 goes out as 0x34, 0x12.
    r.frame[1] = static_cast<uint8_t>(request.argument & 0xFF);
    r.frame[2] = static_cast<uint8_t>(request.argument >> 8);
    // A longer payload is cut to PayloadSize; a shorter one leaves zeros behind it.
    std::copy_n(payload.begin(), std::min(payload.size(), PayloadSize), r.frame.begin() + FramePayloadOffset);
    SealFrame(r.frame);
    return r;
}

void Dispatcher::On(uint8_t command, int32_t argument, Handler handler) {
    entries.push_back(Entry{command, argument, std::move(handler)});
}

void Dispatcher::First(uint8_t command, int32_t argument, Handler handler) {
    // Of two handlers added this way, the later one is tried first.
    entries.insert(entries.begin(), Entry{command, argument, std::move(handler)});
}

void Dispatcher::Otherwise(uint8_t command, int32_t argument, Handler handler) {
    fallbacks.push_back(Entry{command, argument, std::move(handler)});
}

std::optional<Reply> Dispatcher::TryEntries(const std::vector<Entry>& list, ScaleSim& scale, const Request& request) {
    for (const Entry& e : list) {
        if (e.command != request.command) continue;
        if (e.argument != AnyArgument && e.argument != request.argument) continue;
        if (std::optional<Reply> r = e.handler(scale, request)) return r;
    }
    return std::nullopt;
}

Reply Dispatcher::Dispatch(ScaleSim& scale, const Request& request) const {
    if (std::optional<Reply> r = TryEntries(entries, scale, request)) return *r;
    if (std::optional<Reply> r = TryEntries(fallbacks, scale, request)) return *r;
    // A command this scale does not know.
    return Reply::Refusal();
}

}  // namespace kalto::sim
