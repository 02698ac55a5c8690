#pragma once
// The core's side of the link's exchanges for tests that run the attempt loop over a channel of
// their choice: what TCorvoComm holds for it, and a frame built the way the link builds one.
#include <atomic>
#include <functional>
#include <span>
#include <string>

#include "link/attempt_loop.hpp"
#include "link/channel.hpp"

namespace kalto::test {

// The core a link holds (its work areas, store, trace, abort and stop), the target and the
// policy of the next exchange; what goes out is counted as the channel shows it.
struct LinkBench final : WireObserver {
    ExchangeCore core;
    std::function<void(const std::string&)> onNotice;
    std::string host;
    int32_t port = 0;
    RetryPolicy policy;
    std::atomic<int32_t> sent{0};

    void Observe(const WireUnit& unit) override {
        if (unit.direction == WireDirection::ToScale) ++sent;
    }
    void ExchangeEnded() override {}

    Outcome Exchange(AttemptLoop& loop, Channel& channel, ExchangeKind kind, uint8_t command, uint16_t argument,
                     const ReplyRule* rule = nullptr) {
        WorkArea& area = kind == ExchangeKind::Request ? core.request : core.frame;
        area.fill(0);
        area[0] = command;
        area[1] = static_cast<uint8_t>(argument & 0xFF);
        area[2] = static_cast<uint8_t>(argument >> 8);
        SealFrame(area);
        const ExchangeOrder order{
            kind, std::span<const uint8_t>(area).first(FrameSize), rule, policy, ExchangeTarget{host, port, this}, onNotice};
        return loop.Exchange(channel, core, order);
    }
};

}  // namespace kalto::test
