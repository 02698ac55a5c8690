#pragma once
// An in-memory channel and a clock the test drives, for the link's attempt loop: the simulated
// scale answers each datagram, or each serial packet, at once (or after its delay fault, on this
// clock), and a wait with nothing to give lets the clock run to its deadline. So the order and the
// timing of an exchange's events show on the fake clock with no real wait.
#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/channel.hpp"
#include "link/frame.hpp"
#include "link/link_clock.hpp"
#include "link/packet.hpp"
#include "sim/scale_sim.hpp"

namespace kalto::test {

class FakeClock final : public LinkClock {
public:
    int64_t NowMs() override { return now; }
    void Pause(int32_t ms) override {
        paused += ms;
        now += ms;
    }
    void Advance(int64_t ms) { now += ms; }
    void RunTo(int64_t at) { now = std::max(now, at); }
    int64_t paused = 0;  // what Pause let pass, in all

private:
    int64_t now = 1000;
};

class FakeChannel final : public Channel {
public:
    explicit FakeChannel(FakeClock& clock, WireFormat format = WireFormat::Datagram) : clock(clock), format(format) {}

    sim::ScaleSim scale;
    // When each datagram or packet went out, on the fake clock, and at which line speed.
    std::vector<int64_t> sentAt;
    std::vector<int32_t> sentAtSpeed;
    // A serial scale hears only packets sent at its speed (0: at any).
    int32_t listenSpeed = 0;
    // Something that happens at a fake time inside a wait (a stop raised from another thread,
    // an abort from a message handler): the wait that reaches `at` runs to it and calls `act`.
    struct Event {
        int64_t at = 0;
        std::function<void()> act;
    };
    std::optional<Event> event;

    void Open(const std::string&) override {}
    void Close() override {}
    void SetSpeed(int32_t baud) override { speed = baud; }
    int32_t Speed() const override { return speed; }
    WireFormat Format() const override { return format; }
    // A port of its own for each exchange: an earlier exchange's late reply never reaches it.
    void Begin(const ExchangeTarget& target) override {
        wire = target.wire;
        pending.clear();
    }
    void End(bool) override { wire = nullptr; }

    LineEvent Send(std::span<const uint8_t> bytes, int32_t, const WaitWatch&) override {
        const bool packet = format == WireFormat::SerialPacket;
        sentAt.push_back(clock.NowMs());
        sentAtSpeed.push_back(speed);
        if (wire)
            wire->Observe({packet ? WireChannel::Serial : WireChannel::Udp, WireDirection::ToScale, bytes, {}, {}, speed});
        // A serial line: what was left of earlier replies is discarded before the packet goes out.
        if (packet) pending.clear();
        std::array<uint8_t, FrameSize> frame{};
        std::span<const uint8_t> heard = bytes;
        if (packet) {
            if (bytes.size() != PacketSize || DecodePacket(bytes, frame)) return LineEvent::Done;
            if (listenSpeed != 0 && speed != listenSpeed) return LineEvent::Done;
            heard = frame;
        }
        if (scale.ShouldDrop()) {
            scale.LogDropped(heard, {});
            return LineEvent::Done;
        }
        const sim::Reply reply = scale.Answer(heard, {});
        std::vector<uint8_t> out;
        if (reply.kind == sim::Reply::Ack) out = {ReplyAck};
        if (reply.kind == sim::Reply::Refuse) out = {ReplyRefuse};
        if (reply.kind == sim::Reply::Data && packet) {
            out.assign(PacketSize, 0);
            EncodePacket(reply.frame, out);
        } else if (reply.kind == sim::Reply::Data) {
            out.assign(reply.frame.begin(), reply.frame.end());
            const int32_t length = scale.PlanDataReply(reply).length;
            if (length >= 0) out.resize(static_cast<std::size_t>(length), 0);
        }
        if (!out.empty()) pending.push_back({clock.NowMs() + scale.NextDelayMs(), std::move(out)});
        return LineEvent::Done;
    }

    LineEvent Await(int64_t deadlineMs, const WaitWatch& watch) override {
        const int64_t due = pending.empty() ? deadlineMs : std::min(deadlineMs, pending.front().at);
        if (event && event->at <= due) {
            clock.RunTo(event->at);
            const std::function<void()> act = std::move(event->act);
            event.reset();
            act();
        }
        if (watch.Stopped() || watch.aborted) return LineEvent::Stopped;
        if (pending.empty() || pending.front().at > deadlineMs) {
            clock.RunTo(deadlineMs);
            return LineEvent::TimedOut;
        }
        clock.RunTo(pending.front().at);
        return LineEvent::Done;
    }

    Arrival Take() override {
        if (pending.empty()) return {LineEvent::Passed, {}, {}};
        area.fill(0);
        const std::vector<uint8_t> bytes = std::move(pending.front().bytes);
        pending.pop_front();
        // Too long to take: the datagram is lost, as a real socket loses it.
        if (bytes.size() > area.size()) return {LineEvent::Passed, {}, {}};
        const std::size_t n = bytes.size();
        std::copy_n(bytes.begin(), n, area.begin());
        if (wire)
            wire->Observe({format == WireFormat::SerialPacket ? WireChannel::Serial : WireChannel::Udp,
                           WireDirection::FromScale,
                           std::span(area).first(n),
                           {},
                           {},
                           speed});
        return {LineEvent::Done, std::span<const uint8_t>(area).first(n), area};
    }

private:
    struct Pending {
        int64_t at;
        std::vector<uint8_t> bytes;
    };
    FakeClock& clock;
    WireFormat format;
    int32_t speed = 9600;
    WireObserver* wire = nullptr;
    std::deque<Pending> pending;
    std::array<uint8_t, MaxReceive> area{};
};

}  // namespace kalto::test
