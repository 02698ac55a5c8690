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
// The call holds its own reference, so a re-entrant disconnect cannot free the link under it.
template <class Body>
int32_t WithLink(int32_t failure, Body&& body) noexcept {
    return Guarded(failure, [&]() -> int32_t {
        LibraryState& state = State();
        std::shared_ptr<TCorvoComm> link = state.CurrentLink;
        if (!link) return failure;
        return body(*link, state);
    });
}

}  // namespace kalto
