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

// The core's side of one exchange as a link holds it: the work areas, the store, the trace, the
// abort and the stop; what goes out is counted as the channel shows it.
struct LinkBench final : WireObserver {
    WorkArea packet{};
    WorkArea frame{};
    WorkArea request{};
    LinkTrace trace;
    ReceiveStore receive{packet, trace};
    bool aborted = false;
    std::atomic<bool> stop{false};
    WakeSignal wake;
    std::function<void(const std::string&)> onNotice;
    std::string host;
    int32_t port = 0;
    RetryPolicy policy;
    std::atomic<int32_t> sent{0};

    void Observe(const WireUnit& unit) override {
        if (unit.direction == WireDirection::ToScale) ++sent;
    }
    void ExchangeEnded() override {}
    // From any thread, as the link's own stop.
    void RequestStop() {
        stop.store(true);
        wake.Raise();
    }
    void ClearStop() {
        stop.store(false);
        wake.Clear();
    }

    Outcome Exchange(AttemptLoop& loop, Channel& channel, ExchangeKind kind, uint8_t command, uint16_t argument,
                     const ReplyRule* rule = nullptr) {
        WorkArea& area = kind == ExchangeKind::Request ? request : frame;
        area.fill(0);
        area[0] = command;
        area[1] = static_cast<uint8_t>(argument & 0xFF);
        area[2] = static_cast<uint8_t>(argument >> 8);
        SealFrame(area);
        ExchangeContext core{packet, frame, request, receive, trace, aborted, stop, wake, onNotice, this, rule, host, port};
        return loop.Exchange(channel, kind, std::span<const uint8_t>(area).first(FrameSize), policy, core);
    }
};

}  // namespace kalto::test
