// The attempt loop over any channel: the plan of an exchange, its attempts, the wait for each
// attempt's reply and what a reply means for the kind of exchange.
#include "link/attempt_loop.hpp"

#include <algorithm>
#include <optional>

#include "link/attempt_trace.hpp"
#include "link/baud_table.hpp"
#include "link/packet.hpp"
#include "platform/system.hpp"
#include "platform/udp_socket.hpp"

namespace kalto {
namespace {

constexpr int32_t SpeedSearchLastAttempt = 9;  // ten transmissions, twice round the five speeds
constexpr int32_t DatagramGiveUpPauseMs = 10;
constexpr char SendExceptionNotice[] = "Send exception";

// What a channel's ending means for the kind of exchange: an acknowledgement is no answer to a
// request, data is none to a command or a login, and data replies that fell short of a request's
// rule tell that the scale spoke though not to this. A broadcast command takes whatever came.
Outcome Settled(ExchangeKind kind, bool broadcast, Outcome ending, bool heardNoAnswer) {
    if (ending == Outcome::NoReply && heardNoAnswer) return Outcome::UnexpectedData;
    if (kind == ExchangeKind::Request) return ending == Outcome::Acknowledged ? Outcome::UnexpectedAcknowledgement : ending;
    if (!broadcast && ending == Outcome::Data) return Outcome::UnexpectedData;
    return ending;
}

}  // namespace

bool Answers(const ReplyRule& rule, std::span<const uint8_t> request, std::span<const uint8_t> reply, std::size_t length) {
    if (length < rule.length) return false;
    if (rule.echoesRequest && !std::equal(request.begin(), request.begin() + FramePayloadOffset, reply.begin())) {
        return false;
    }
    return !rule.accepts || rule.accepts(reply.first(FrameSize));
}

// How one exchange runs on its line: how many attempts, how long each waits, and what ends it.
struct AttemptLoop::Plan {
    bool datagram = true;           // each datagram a reply; any reply ends the exchange
    int32_t lastAttempt = 0;        // attempts 0 to this
    int32_t intervalMs = 0;         // each attempt's wait after its bytes went out
    bool speedSearch = false;       // a login on a serial line: each attempt at the next speed
    int32_t speedFirst = 0;         // a serial broadcast login: the work speed set first (0: none)
    bool takesAnyReply = false;     // a serial broadcast: the first whole reply ends it, whatever it is
    bool silenceIsSuccess = false;  // a serial broadcast line: no scale answers
    int32_t giveUpPauseMs = 0;

    static Plan For(WireFormat format, ExchangeKind kind, const RetryPolicy& policy) {
        Plan plan;
        plan.lastAttempt = policy.retryCount;
        plan.intervalMs = policy.intervalMs;
        if (format == WireFormat::Datagram) {
            plan.giveUpPauseMs = DatagramGiveUpPauseMs;
            return plan;
        }
        plan.datagram = false;
        plan.silenceIsSuccess = policy.broadcast;
        if (kind == ExchangeKind::Request) return plan;
        if (policy.broadcast) {
            plan.lastAttempt = 0;
            plan.intervalMs = policy.broadcastIntervalMs;
            plan.takesAnyReply = true;
            if (kind == ExchangeKind::Login) plan.speedFirst = policy.workSpeed;
        } else if (kind == ExchangeKind::Login) {
            plan.lastAttempt = SpeedSearchLastAttempt;
            plan.speedSearch = true;
        }
        return plan;
    }

    // Whether an attempt that ended so ends the exchange.
    bool Ends(ExchangeKind kind, Outcome outcome) const {
        if (outcome == Outcome::Aborted || takesAnyReply) return true;
        if (datagram) return outcome != Outcome::NoReply;
        return outcome == (kind == ExchangeKind::Request ? Outcome::Data : Outcome::Acknowledged);
    }
};

// One exchange's state while the loop runs.
struct AttemptLoop::Run {
    Channel& channel;
    ExchangeCore& core;
    const ExchangeOrder& order;
    Plan plan;
    AttemptTrace trace;
    WaitWatch watch;
    // A data reply came that fell short of the request's rule (cut, a wrong sum, another
    // request's answer): an exchange that ends without its answer then reports UnexpectedData.
    bool heardNoAnswer = false;

    void ResetReceive() {
        core.aborted = false;
        core.receive.Reset();
    }
    // The bytes of one attempt: the datagram is the frame; a serial packet is encoded from the
    // frame area every time (received bytes overwrite the packet area).
    std::span<const uint8_t> Outgoing() {
        if (plan.datagram) return order.frame;
        if (order.kind == ExchangeKind::Request) std::copy_n(core.request.begin(), FrameSize, core.frame.begin());
        EncodePacket(core.frame, core.packet);
        return std::span<const uint8_t>(core.packet).first(PacketSize);
    }
};

Outcome AttemptLoop::Exchange(Channel& channel, ExchangeCore& core, const ExchangeOrder& order) {
    const WireFormat format = channel.Format();
    const ExchangeKind kind = order.kind;
    const RetryPolicy& policy = order.policy;
    Run run{channel,
            core,
            order,
            Plan::For(format, kind, policy),
            AttemptTrace(core.trace, format),
            WaitWatch{core.aborted, core.stop, core.wake}};
    core.aborted = false;
    // No byte of an earlier reply may stand beyond the end of this one's datagram.
    if (run.plan.datagram) core.packet.fill(0);
    Outcome ending = Outcome::Aborted;
    try {
        channel.Begin(order.target);
        ending = Attempts(run);
        channel.End(true);
    } catch (const SocketError& e) {
        run.trace.Failed(e.what());
        if (order.onNotice) {
            order.onNotice(SendExceptionNotice);
        } else if (core.trace.On()) {
            core.trace.Line(std::string("Notice: ") + SendExceptionNotice);
        }
        core.aborted = true;
        channel.End(false);
        run.trace.Finished();
        throw;
    }
    run.trace.Finished();
    // A request's answer is the reply frame, as the serial assembly leaves it.
    if (run.plan.datagram && kind == ExchangeKind::Request && ending == Outcome::Data)
        std::copy_n(core.packet.begin(), FrameSize, core.frame.begin());
    return Settled(kind, policy.broadcast, ending, run.heardNoAnswer);
}

Outcome AttemptLoop::Attempts(Run& run) {
    ExchangeCore& core = run.core;
    Channel& channel = run.channel;
    if (run.plan.speedFirst > 0) channel.SetSpeed(run.plan.speedFirst);
    for (int32_t attempt = 0;; ++attempt) {
        if (core.aborted || core.stop.load()) return Outcome::Aborted;
        run.trace.Attempt(attempt, run.order.policy.retryCount);
        if (run.plan.speedSearch) channel.SetSpeed(BaudTable[static_cast<std::size_t>(attempt) % BaudTable.size()]);
        const std::span<const uint8_t> bytes = run.Outgoing();
        run.trace.Sending(bytes, attempt);
        run.ResetReceive();
        const LineEvent sent = channel.Send(bytes, attempt, run.watch);
        Outcome outcome = Outcome::NoReply;  // the bytes did not leave the port in time
        if (sent == LineEvent::Done) {
            outcome = AwaitReply(run);
        } else if (sent == LineEvent::Stopped) {
            outcome = Outcome::Aborted;
        } else if (sent == LineEvent::Failed) {
            // A line that hung up takes nothing more: the channel failed, not the scale.
            core.aborted = true;
            outcome = Outcome::Aborted;
        }
        if (core.aborted) outcome = Outcome::Aborted;
        if (run.plan.Ends(run.order.kind, outcome)) {
            if (run.plan.speedSearch && outcome == Outcome::Acknowledged) {
                foundSpeed = channel.Speed();
                channel.SetSpeed(run.order.policy.workSpeed);
            }
            return outcome;
        }
        // A message handler may let the link go here; the next attempt sees its abort.
        PumpMessages();
        if (attempt >= run.plan.lastAttempt && !core.aborted && !core.stop.load()) {
            if (run.plan.giveUpPauseMs > 0) clock->Pause(run.plan.giveUpPauseMs);
            run.trace.GaveUp(attempt + 1, run.order.policy.retryCount);
            return outcome;
        }
    }
}

Outcome AttemptLoop::AwaitReply(Run& run) {
    ExchangeCore& core = run.core;
    const int64_t now = clock->NowMs();
    const int64_t deadline = now + std::max(run.plan.intervalMs, 0);
    if (!run.plan.datagram) packetReplies.Start(now, run.channel.Speed());
    bool passedOverData = false;
    for (;;) {
        const LineEvent waited = run.channel.Await(deadline, run.watch);
        if (waited == LineEvent::Stopped || waited == LineEvent::TimedOut) run.trace.Waited(false);
        // A message handler may have let the link go (and closed the port) during the wait.
        if (waited == LineEvent::Stopped || core.aborted) return Outcome::Aborted;
        if (waited == LineEvent::Failed) {
            core.aborted = true;
            return Outcome::Aborted;
        }
        if (waited == LineEvent::TimedOut) break;
        run.trace.Waited(true);
        const Arrival arrival = run.channel.Take();
        run.trace.Taken();
        if (arrival.event != LineEvent::Done || arrival.bytes.empty()) continue;
        std::optional<Outcome> ended;
        if (run.plan.datagram) {
            ended = DatagramReply(run, arrival);
        } else {
            packetReplies.Feed(arrival.bytes, clock->NowMs());
            ended = PacketReply(run, passedOverData);
        }
        if (ended) return *ended;
    }
    // The scale answered a command or a login, but with data: not what it was sent for.
    if (!run.plan.datagram && run.order.kind != ExchangeKind::Request && passedOverData) return Outcome::UnexpectedData;
    return run.plan.silenceIsSuccess ? Outcome::Acknowledged : Outcome::NoReply;
}

std::optional<Outcome> AttemptLoop::DatagramReply(Run& run, const Arrival& arrival) {
    // A data reply that falls short of the rule is dropped, and the attempt waits on for the
    // rest of its time.
    ExchangeCore& core = run.core;
    const bool control = arrival.bytes[0] == ReplyAck || arrival.bytes[0] == ReplyRefuse;
    if (run.order.rule != nullptr && !control && !Answers(*run.order.rule, core.request, arrival.area, arrival.bytes.size())) {
        run.heardNoAnswer = true;
        return std::nullopt;
    }
    run.ResetReceive();
    core.receive.Store(arrival.bytes);
    return core.receive.Outcome();
}

std::optional<Outcome> AttemptLoop::PacketReply(Run& run, bool& passedOverData) {
    ExchangeCore& core = run.core;
    while (packetReplies.NextReply(core.receive)) {
        const Outcome outcome = core.receive.Outcome();
        if (outcome != Outcome::Data || run.plan.takesAnyReply) return outcome;
        if (run.order.kind == ExchangeKind::Request) {
            const bool sumError = DecodePacket(core.packet, core.frame);
            static const ReplyRule anyReply;
            const ReplyRule& rule = run.order.rule != nullptr ? *run.order.rule : anyReply;
            if (!sumError && Answers(rule, core.request, core.frame, FrameSize)) return Outcome::Data;
            run.heardNoAnswer = true;
            // A garbled packet will not come again by itself: the request is sent again.
            if (sumError) return Outcome::NoReply;
        }
        // Another request's answer (waiting for an answer) or any data packet (waiting for an
        // acknowledgement): passed over, the wait goes on for the rest of the attempt.
        passedOverData = true;
        packetReplies.PassOver(core.receive);
    }
    return std::nullopt;
}

}  // namespace kalto
