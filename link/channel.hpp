#pragma once
// The seam between the link's core (TCorvoComm) and the line it talks over. A channel opens and
// closes its line, changes its speed, and runs one exchange: it sends the frame and waits for the
// answer, attempt after attempt within the retry policy the core hands it, and reports how the
// exchange ended as an Outcome (link/outcome.hpp; the core settles what a reply means for the
// kind of exchange). Whatever it receives goes to the core's receive store,
// whatever it traces to the core's trace; an abort is the core's flag, which every wait checks.
//
// UDP: link/udp_channel.* (a datagram is the frame, the reply one datagram). Serial:
// link/serial_channel.* (the frame spread over a 7-bit packet, the reply gathered from chunks).
// The core keeps the retry settings, the outcomes, the receive store, the trace and the work
// areas, and picks the channel by Mode.
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "link/frame.hpp"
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

// The core's side of one exchange.
struct ExchangeContext {
    WorkArea& packet;         // the receive store's area; a serial packet is built here too
    WorkArea& frame;          // the frame that goes out; after a request, the reply's frame
    const WorkArea& request;  // a request exchange's request frame
    ReceiveStore& receive;
    LinkTrace& trace;
    bool& aborted;  // set by Abort(), also from a message handler during a wait
    // A stop that lasts (RequestStop(), from any thread): no attempt after the current one.
    const std::atomic<bool>& stop;
    // Raised with the stop: every wait watches it and ends at once.
    const WakeSignal& wake;
    // Where the notice of a failed socket goes; without a hook it is only a trace line.
    const std::function<void(const std::string&)>& onNotice;
    // What crosses the wire is shown to it (a capture); null when none is set.
    WireObserver* wire;
    const ReplyRule* rule;  // requests: what the reply must show; null for the others
    // UDP: the scale's address and port.
    const std::string& host;
    int32_t port;
    // Set by the channel when a data reply came that fell short of the request's rule (cut, a
    // wrong sum, another request's answer): an exchange that ends without its answer then
    // reports Outcome::UnexpectedData, the scale spoke though not to this request.
    bool heardNoAnswer = false;

    bool Stopped() const { return stop.load(); }
    void Notice(const std::string& text) const {
        if (onNotice) {
            onNotice(text);
        } else if (trace.On()) {
            trace.Line("Notice: " + text);
        }
    }

    // A new reply is awaited: the store emptied, an abort of an earlier exchange forgotten.
    void ResetReceive() {
        aborted = false;
        receive.Reset();
    }
};

class Channel {
public:
    virtual ~Channel() = default;

    // Serial: opens the port (throws SerialError). UDP: forgets the socket; the next exchange
    // opens one.
    virtual void Open(const std::string& name) = 0;
    virtual void Close() = 0;
    virtual void SetSpeed(int32_t baud) = 0;  // serial: at once on an open port
    virtual int32_t Speed() const = 0;
    // One exchange of `frame`: how its last attempt ended (Acknowledged or Data when it got what
    // it was sent for). A request's reply frame is left in the context's frame area.
    virtual Outcome Exchange(ExchangeKind kind, std::span<const uint8_t> frame, const RetryPolicy& policy,
                             ExchangeContext& core) = 0;
    // The system's error number behind the last exchange that failed on the channel itself (a
    // line that hung up), 0 when the system gave none.
    virtual int32_t LastOsError() const { return 0; }
};

}  // namespace kalto
