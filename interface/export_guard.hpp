#pragma once
// Every export body runs inside one guard: nothing thrown inside ever crosses the boundary.
#include <cstdint>
#include <memory>

#include "interface/process_state.hpp"

namespace kalto {

constexpr int32_t ResultOk = 0;
constexpr int32_t ResultFailed = -1;
constexpr int32_t ResultChannelFailed = -3;

template <class Body>
int32_t Guarded(int32_t failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// Runs body(link, state) when a link exists; otherwise answers failure at once, touching nothing.
// The exports are serialised by the session's lock (the thread holding it may re-enter). The
// call holds its own reference, so a re-entrant disconnect cannot free the link under it; a
// connect or disconnect made during the call ends it with failure, nothing further sent.
template <class Body>
int32_t WithLink(int32_t failure, Body&& body) noexcept {
    return Guarded(failure, [&]() -> int32_t {
        LibraryState& state = State();
        ScaleSession::Call call(state);
        if (!call.Link()) return failure;
        const int32_t result = body(*call.Link(), state);
        return call.LinkEnded() ? failure : result;
    });
}

}  // namespace kalto
