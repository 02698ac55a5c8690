#pragma once
// The link's one attempt loop: an exchange's frame sent attempt after attempt within the retry
// policy, each attempt's wait for its reply until a deadline on the link's clock, the reply
// judged by the kind of exchange and the request's rule, and the lines of the trace; over any
// channel (link/channel.hpp), which only carries the bytes. What differs between the lines is
// said once, in the plan of an exchange (attempt_loop.cpp): a datagram is a reply and any reply
// ends the exchange; a serial line gathers its replies from chunks (link/packet_replies.*),
// sends again until it has what it sent for, searches the five speeds at a login and sends a
// broadcast once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "link/channel.hpp"
#include "link/frame.hpp"
#include "link/link_clock.hpp"
#include "link/outcome.hpp"
#include "link/packet_replies.hpp"
#include "link/receive_store.hpp"
#include "link/trace.hpp"
#include "link/wire_observer.hpp"
#include "platform/wake_signal.hpp"

namespace kalto {

constexpr int32_t DefaultRetryCount = 6;
constexpr int32_t MaxRetryCount = 10;
constexpr int32_t DefaultRetryInterval = 800;

// What a data reply must show to be taken as the answer to a request. A reply that falls short
// (cut, or the answer to another request) counts as no reply: the wait goes on for the rest of
// the attempt, and the request is sent again within the retries. The default takes any data
// reply, as the raw requests do.
struct ReplyRule {
    std::size_t length = 0;      // at least this many bytes (FrameSize: a whole frame)
    bool echoesRequest = false;  // bytes 0 to 2 repeat the request's command and argument
    // Further checks of the reply frame (261 bytes, unused bytes zero); empty when none.
    std::function<bool(std::span<const uint8_t> frame)> accepts;

    // A whole frame that names this request; the rule of every record kind's request.
    static ReplyRule WholeAnswer() { return ReplyRule{FrameSize, true, {}}; }
};

// Whether a data reply of `length` bytes (its frame in `reply`) answers `request` by the rule.
bool Answers(const ReplyRule& rule, std::span<const uint8_t> request, std::span<const uint8_t> reply, std::size_t length);

// What an exchange sends its frame for.
enum class ExchangeKind : uint8_t {
    Command,  // until acknowledged
    Request,  // until a data reply that answers it
    Login,    // until acknowledged; on a serial line the search over the five speeds
};

// The retry policy of one exchange, from the link's settings.
struct RetryPolicy {
    int32_t retryCount = DefaultRetryCount;  // attempts after the first
    int32_t intervalMs = DefaultRetryInterval;
    // Broadcast: frames go to a line of scales that do not answer.
    bool broadcast = false;
    int32_t broadcastIntervalMs = 200;
    int32_t workSpeed = 9600;  // serial: the speed the link works at, where a login search ends
};

// The core's side of every exchange of one link: its work areas, the receive store, the trace,
// the abort flag and the stop.
struct ExchangeCore {
    WorkArea packet{};   // the receive store's area; a serial packet is built here too
    WorkArea frame{};    // the frame that goes out; after a request, the reply's frame
    WorkArea request{};  // a request exchange's request frame
    LinkTrace trace;
    ReceiveStore receive{packet, trace};
    bool aborted = false;  // set by Abort(), also from a message handler during a wait
    // A stop that lasts (from any thread): no attempt after the current one, and the wake signal
    // raised with it ends every wait at once.
    std::atomic<bool> stop{false};
    WakeSignal wake;

    void RequestStop() {
        stop.store(true);
        wake.Raise();
    }
    void ClearStop() {
        stop.store(false);
        wake.Clear();
    }
    bool Stopped() const { return stop.load(); }
};

// One exchange: the frame, what it is sent for, the policy and where it goes.
struct ExchangeOrder {
    ExchangeKind kind;
    std::span<const uint8_t> frame;
    const ReplyRule* rule;  // requests: what the reply must show; null for the others
    RetryPolicy policy;
    ExchangeTarget target;
    // Where the notice of a failed socket goes; without a hook it is only a trace line.
    const std::function<void(const std::string&)>& onNotice;
};

class AttemptLoop {
public:
    explicit AttemptLoop(LinkClock& linkClock = SystemClock()) : clock(&linkClock) {}

    // One exchange of the order's frame over the channel, settled for its kind: Acknowledged or
    // Data when it got what it was sent for (a broadcast: when it went out). A request's reply
    // frame is left in the core's frame area. A socket's failure is noticed, traced and thrown on.
    Outcome Exchange(Channel& channel, ExchangeCore& core, const ExchangeOrder& order);

    // The speed the scale acknowledged the last speed search at (0 before one).
    int32_t FoundSpeed() const { return foundSpeed; }

private:
    struct Plan;
    struct Run;
    Outcome Attempts(Run& run);
    Outcome AwaitReply(Run& run);
    // What a reply that arrived means: the attempt's ending, or nothing when the wait goes on.
    std::optional<Outcome> DatagramReply(Run& run, const Arrival& arrival);
    std::optional<Outcome> PacketReply(Run& run, bool& passedOverData);

    LinkClock* clock;
    PacketReplies packetReplies;
    int32_t foundSpeed = 0;
};

}  // namespace kalto
