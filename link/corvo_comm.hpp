#pragma once
// TCorvoComm: the link to one scale. It owns the channel (serial port or UDP socket), the retry
// settings, four fixed work areas and Payload. Record operations fill Payload and call one of the
// three exchange primitives; the link builds the frame, sends it, waits, classifies and retries.
// A link holds no global state, so several links (several scales) can live side by side, one
// thread each.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "link/frame.hpp"
#include "link/wire_observer.hpp"
#include "platform/serial_port.hpp"
#include "platform/system.hpp"
#include "platform/udp_socket.hpp"

namespace kalto {

enum TMode : uint8_t { tmCOM = 0, tmTCPIP = 1 };
enum TBaudRate : uint8_t { tbr9600 = 0, tbr19200 = 1, tbr38400 = 2, tbr57600 = 3, tbr115200 = 4 };
enum TBroadCastScaleType : uint8_t { tbs1024 = 0, tbs5120 = 1 };

// Outcome of one attempt.
enum ReplyOutcome : int32_t {
    OutcomeAcknowledged = 1,  // first byte 0x02
    OutcomeData = 2,          // any other reply (serial: complete at 301 bytes)
    OutcomeRefused = -1,      // first byte 0x55
    OutcomeNoReply = -2,
    OutcomeAborted = -3,      // also a socket failure on UDP
};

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

constexpr int32_t DefaultRetryCount = 6;
constexpr int32_t MaxRetryCount = 10;
constexpr int32_t DefaultRetryInterval = 800;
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

    // Published properties.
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

    // The payload handed in and out by the operations; bytes 0 to 255 travel in a frame.
    WorkArea Payload{};
    void ClearPayload() { Payload.fill(0); }

    // Exchange primitives.
    bool SendCommand(uint8_t command, uint16_t argument);
    bool RequestData(uint8_t command, uint16_t argument);
    bool RequestData(uint8_t command, uint16_t argument, const ReplyRule& rule);
    bool SendRawFrame(std::span<const uint8_t> frame, int32_t length);
    // How the last exchange ended (OutcomeNoReply before the first), so that a caller can tell
    // a silent scale from one that refused (the serial channel cannot tell a refusal apart).
    // OutcomeData for a UDP request also when it got no answer but data replies that fell short
    // of its rule (cut, or another request's answer).
    int32_t LastOutcome() const { return lastOutcome; }

    // Login, logout and the channel.
    bool Login(uint32_t code);
    bool Logout(uint32_t code);
    // Throws SerialError when a serial port cannot be opened.
    void OpenChannel(int32_t open, const std::string& host, int32_t port);

    // Ends any wait in progress (also one interrupted by a re-entrant call) and every later one
    // until the next exchange starts; used by the disconnects before they let the link go.
    void Abort() { Aborted = true; }

    // A stop that lasts: from any thread, the exchange in progress ends before its next attempt
    // and every later exchange fails at once with OutcomeAborted, sending nothing, until
    // ClearStop(). Ends a call whose link was replaced or let go under it, an aborted call of
    // the handle API and a pull whose callback asked to stop.
    void RequestStop() { stopRequested.store(true); }
    void ClearStop() { stopRequested.store(false); }
    bool StopRequested() const { return stopRequested.load(); }

    // What the link does with the notice of a failed socket ("Send exception"): the library's
    // exported API shows it to the person at the host; without a hook it is only a trace line.
    std::function<void(const std::string&)> OnNotice;

    // Trace switch and the lines recorded while it is on.
    void SetTrace(bool on) { TraceOn = on ? 1 : 0; }
    bool TraceEnabled() const { return TraceOn != 0; }
    const std::vector<std::string>& TraceLines() const { return traceLines; }
    // Where the trace file goes; the folder of the host executable unless set.
    void SetTracePath(std::string path) { tracePath = std::move(path); }
    std::string TracePath() const;

    // What crosses the wire is shown to this observer (a capture), when one is set.
    void SetWireObserver(std::shared_ptr<WireObserver> observer) { wire = std::move(observer); }

    // Clock used for the login frame (tests inject a fixed one).
    std::function<LocalDateTime()> Clock = ReadLocalClock;

    // Work areas, readable for tests and the trace.
    const WorkArea& FrameArea() const { return frameArea; }
    const WorkArea& PacketArea() const { return packetArea; }
    const WorkArea& RequestArea() const { return requestArea; }
    // The serial port's present speed in baud (what the login search left it at).
    int32_t PortSpeed() const { return comm1.Speed(); }
    std::array<BroadcastScale, BroadcastScaleCount> BroadcastScales{};
    int32_t BroadcastCount = 0;

private:
    // Frames.
    static void BuildFrame(WorkArea& area, uint8_t command, uint16_t argument, const WorkArea& payload);
    void FillLoginFrame(uint32_t code);
    void FillLogoutFrame(uint32_t code);

    // Retry loops: one per channel behind each primitive.
    bool TransmitFrame(int32_t length);
    bool RequestExchange(const ReplyRule& rule);
    // rule: what a data reply must show (requests); null for sends, where any reply ends it.
    int32_t UdpExchange(const WorkArea& frame, int32_t length, const ReplyRule* rule);
    // Waits for this attempt's answer until the deadline; true with its outcome in result.
    bool AwaitAnswer(const Endpoint& scale, const ReplyRule* rule, int64_t deadlineMs, int32_t& result);
    // Whether a data reply of `length` bytes (the frame in `reply`) answers the request in
    // RequestArea by the rule.
    bool Answers(const ReplyRule& rule, std::span<const uint8_t> reply, std::size_t length) const;
    // Serial channel (link/serial_exchange.cpp).
    bool SerialTransmitFrame(int32_t length);
    bool SerialRequestExchange(const ReplyRule& rule);
    bool SerialLogin();
    // Sends FrameArea until acknowledged, at most lastAttempt + 1 times; the speed search of the
    // login sets the port's speed for each attempt.
    bool SerialSendUntilAcknowledged(int32_t lastAttempt, bool speedSearch);
    bool SerialBroadcastOnce();
    void WritePacket(std::span<const uint8_t> bytes);
    int32_t WaitReply(int32_t interval);

    // Receive store shared by both channels.
    void ResetReceive();
    void StoreReceived(std::span<const uint8_t> bytes);
    int32_t OutcomeFromFirstByte() const;

    // False (with OutcomeAborted) when a stop stands: the exchange must not start.
    bool MayStart();
    // The notice of a failed socket: to OnNotice, or a trace line without one.
    void Notice(const std::string& text);

    // Trace.
    void Trace(std::string line);
    // A dump of a login or logout frame hides the login code's bytes.
    void TraceDump(std::span<const uint8_t> bytes, bool maskLoginCode);
    // A dump of a serial packet carrying a login or logout frame hides the code's bytes too.
    void TracePacketDump(std::span<const uint8_t> bytes);
    void TraceRetry(int32_t attempt);
    void SaveTrace();

    // The wire seam (cheap when no observer is set).
    void ObserveDatagram(WireDirection direction, const Endpoint& scale, std::span<const uint8_t> bytes) {
        if (wire) wire->Observe({WireChannel::Udp, direction, bytes, udp1.LocalEndpoint(), scale, 0});
    }
    void ObserveSerial(WireDirection direction, std::span<const uint8_t> bytes) {
        if (wire) wire->Observe({WireChannel::Serial, direction, bytes, {}, {}, comm1.Speed()});
    }

    TBaudRate baudRate = tbr9600;
    int32_t retryCount = DefaultRetryCount;
    bool active = false;
    int32_t lastOutcome = OutcomeNoReply;
    bool heardNoAnswer = false;  // this UDP exchange dropped a data reply that fell short of its rule

    // State fields.
    bool Aborted = false;
    bool SendDone = true;
    int32_t TimedOut = 0;
    uint8_t FirstByte = 0;
    int32_t RxCount = 0;
    int32_t RxState = -1;
    bool SumError = false;
    int32_t TraceOn = 0;
    std::atomic<bool> stopRequested{false};

    WorkArea packetArea{};
    WorkArea frameArea{};
    WorkArea requestArea{};

    UdpSocket udp1;
    SerialPort comm1;
    std::vector<std::string> traceLines;
    std::string tracePath;
    std::shared_ptr<WireObserver> wire;
};

}  // namespace kalto
