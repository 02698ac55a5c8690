#pragma once
// TCorvoComm: the link to one scale. It owns both channels (link/channel.hpp: the UDP one and the
// serial one, picked by Mode), the attempt loop (link/attempt_loop.hpp), the retry settings, the
// receive store, the trace, four fixed work areas and Payload. Record operations fill Payload and
// call one of the three exchange primitives; the link builds the frame and runs the attempt loop
// over the channel with its retry policy, which settles the outcome for the primitive.
// A link holds no global state, so several links (several scales) can live side by side, one
// thread each.
//
// The surface comes in three kinds, each group below marked:
// - kept for hosts: the published properties, public fields and get/set pairs under the names,
//   types and ranges the component had for the hosts that drove it (the legacy exports and the
//   settings set them; the mixed style of fields and get/set pairs is theirs and stays);
// - the library's own: the exchange primitives, the outcome, the stop, the hooks the session and
//   the captures use;
// - for tests only: read-only views of the work areas and the serial port's speed, which no
//   product code calls.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "link/attempt_loop.hpp"
#include "link/channel.hpp"
#include "link/frame.hpp"
#include "link/outcome.hpp"
#include "link/receive_store.hpp"
#include "link/serial_channel.hpp"
#include "link/trace.hpp"
#include "link/udp_channel.hpp"
#include "link/wire_observer.hpp"
#include "platform/system.hpp"

namespace kalto {

enum TMode : uint8_t { tmCOM = 0, tmTCPIP = 1 };
enum TBaudRate : uint8_t { tbr9600 = 0, tbr19200 = 1, tbr38400 = 2, tbr57600 = 3, tbr115200 = 4 };
enum TBroadCastScaleType : uint8_t { tbs1024 = 0, tbs5120 = 1 };

constexpr int32_t ScaleUdpPort = 5001;
// The login code sent in login and logout frames unless the settings name another.
constexpr uint32_t DefaultLoginCode = 1234;

struct BroadcastScale {
    int32_t number = 0;
    uint8_t status = 0;
};
constexpr std::size_t BroadcastScaleCount = 56;

class TCorvoComm {
public:
    TCorvoComm();
    ~TCorvoComm();
    TCorvoComm(const TCorvoComm&) = delete;
    TCorvoComm& operator=(const TCorvoComm&) = delete;

    // Kept for hosts: the published properties (fields where the component had fields, get/set
    // pairs where setting one does more than store it).
    std::string CommName;
    TMode Mode = tmCOM;
    std::string Host;
    int32_t Port = 0;
    bool isActive() const { return active; }
    TBaudRate BaudRate() const { return baudRate; }
    void SetBaudRate(TBaudRate value);  // also sets the serial port's speed at once
    bool BroadCast = false;
    TBroadCastScaleType BroadCastScaleType = tbs1024;
    int32_t BroadCastInterval = 200;
    int32_t RetryInterval = DefaultRetryInterval;
    int32_t RetryCount() const { return retryCount; }
    void SetRetryCount(int32_t value);  // 0 to 10; a value outside is clamped

    // Kept for hosts: the payload handed in and out by the operations, a public field; bytes 0 to
    // 255 travel in a frame.
    WorkArea Payload{};
    void ClearPayload() { Payload.fill(0); }

    // The library's own from here to the test views: the exchange primitives, each returning
    // how its exchange ended (Ok(): acknowledged, or answered with data for a request; a
    // broadcast: sent, only a failure of the line or a refusal fails it).
    Outcome SendCommand(uint8_t command, uint16_t argument);
    Outcome RequestData(uint8_t command, uint16_t argument);
    Outcome RequestData(uint8_t command, uint16_t argument, const ReplyRule& rule);
    Outcome SendRawFrame(std::span<const uint8_t> frame, int32_t length);
    // How the last exchange ended, on either channel (Outcome::NoReply before the first): what
    // the last primitive returned, also after a login or logout.
    Outcome LastOutcome() const { return lastOutcome; }
    // The system's error number behind a last exchange that failed on the channel (a serial line
    // that hung up), 0 when the system gave none.
    int32_t ChannelOsError() const { return Mode == tmCOM ? serial.LastOsError() : udp.LastOsError(); }

    // Login, logout and the channel.
    Outcome Login(uint32_t code);
    Outcome Logout(uint32_t code);
    // Throws SerialError when a serial port cannot be opened.
    void OpenChannel(int32_t open, const std::string& host, int32_t port);

    // Ends any wait in progress (also one interrupted by a re-entrant call) and every later one
    // until the next exchange starts; used by the disconnects before they let the link go.
    void Abort() { core.aborted = true; }

    // A stop that lasts: from any thread, the wait in progress ends at once (its wake signal is
    // raised), and every later exchange fails at once with Outcome::Aborted, sending nothing, until
    // ClearStop(). Ends a call whose link was replaced or let go under it, an aborted call of
    // the handle API and a pull whose callback asked to stop.
    void RequestStop() { core.RequestStop(); }
    void ClearStop() { core.ClearStop(); }
    bool StopRequested() const { return core.Stopped(); }

    // What the link does with the notice of a failed socket ("Send exception"): the library's
    // exported API shows it to the person at the host; without a hook it is only a trace line.
    std::function<void(const std::string&)> OnNotice;

    // Trace switch and the lines recorded while it is on.
    void SetTrace(bool on) { core.trace.SetOn(on); }
    bool TraceEnabled() const { return core.trace.On(); }
    const std::vector<std::string>& TraceLines() const { return core.trace.Lines(); }
    // Where the trace file goes; the folder of the host executable unless set.
    void SetTracePath(std::string path) { core.trace.SetPath(std::move(path)); }
    std::string TracePath() const { return core.trace.Path(); }

    // What crosses the wire is shown to this observer (a capture), when one is set.
    void SetWireObserver(std::shared_ptr<WireObserver> observer) { wire = std::move(observer); }

    // Clock used for the login frame (tests inject a fixed one).
    std::function<LocalDateTime()> Clock = ReadLocalClock;

    // The speed in baud the scale acknowledged the last login's speed search at (0 before one).
    int32_t FoundSpeed() const { return loop.FoundSpeed(); }

    // For tests only: the work areas as the last exchange left them, and the serial port's
    // present speed in baud (what the login search left it at).
    const WorkArea& FrameArea() const { return core.frame; }
    const WorkArea& PacketArea() const { return core.packet; }
    int32_t PortSpeed() const { return serial.Speed(); }

    // Kept for hosts: the broadcast login's list of scales (numbers in, statuses out) and the
    // count of frames broadcast since the last login, public fields.
    std::array<BroadcastScale, BroadcastScaleCount> BroadcastScales{};
    int32_t BroadcastCount = 0;

private:
    // Frames.
    static void BuildFrame(WorkArea& area, uint8_t command, uint16_t argument, const WorkArea& payload);
    void FillLoginFrame(uint32_t code);
    void FillLogoutFrame(uint32_t code);

    // One exchange on the channel Mode picks, with the policy of the link's settings; the outcome,
    // settled for the kind of exchange, becomes LastOutcome().
    Channel& CurrentChannel();
    Outcome RunExchange(ExchangeKind kind, std::span<const uint8_t> frame, const ReplyRule* rule);
    // The frame in FrameArea, sent until acknowledged (broadcast: once, only a failure counts).
    Outcome TransmitFrame(ExchangeKind kind, int32_t length);
    // False (with Outcome::Aborted) when a stop stands: the exchange must not start.
    bool MayStart();

    TBaudRate baudRate = tbr9600;
    int32_t retryCount = DefaultRetryCount;
    bool active = false;
    Outcome lastOutcome = Outcome::NoReply;
    // The work areas, the receive store, the trace, the abort and the stop of every exchange.
    ExchangeCore core;
    UdpChannel udp;
    SerialChannel serial;
    AttemptLoop loop;
    std::shared_ptr<WireObserver> wire;
};

}  // namespace kalto
