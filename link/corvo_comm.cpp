#include "link/corvo_comm.hpp"

#include <algorithm>
#include <cstring>

#include "link/baud_table.hpp"

namespace kalto {
namespace {

constexpr uint8_t CmdSession = 14;
constexpr uint16_t ArgLogin = 1;
constexpr uint16_t ArgLogout = 2;
constexpr std::size_t LoginCodeOffset = 3;       // 4 bytes, 8 packed digits, least significant byte first
constexpr std::size_t LoginClockOffset = 7;      // year, month, day, hour, minute, second
constexpr std::size_t LoginSpeedOffset = 13;
constexpr std::size_t LoginScaleTypeOffset = 14;
constexpr std::size_t LoginScalesOffset = 35;    // broadcast: 56 scale numbers of 4 bytes

uint8_t PackedPair(int value) {
    value %= 100;
    return static_cast<uint8_t>((value / 10) * 16 + value % 10);
}

// A number's value modulo 10^8 as four packed-decimal bytes, least significant byte first.
void PutPackedLittle(std::span<uint8_t> out, uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] = PackedPair(static_cast<int>(value % 100));
        value /= 100;
    }
}

// Tells the wire observer that one primitive's exchange is over, on every way out of it.
class ExchangeScope {
public:
    explicit ExchangeScope(const std::shared_ptr<WireObserver>& observer) : wire(observer) {}
    ~ExchangeScope() {
        if (wire) wire->ExchangeEnded();
    }
    ExchangeScope(const ExchangeScope&) = delete;
    ExchangeScope& operator=(const ExchangeScope&) = delete;

private:
    const std::shared_ptr<WireObserver>& wire;
};

}  // namespace

TCorvoComm::TCorvoComm() { SetBaudRate(tbr9600); }

TCorvoComm::~TCorvoComm() {
    Aborted = true;
    comm1.Close();
    udp1.Close();
}

void TCorvoComm::SetBaudRate(TBaudRate value) {
    baudRate = value;
    comm1.SetSpeed(BaudTable[static_cast<std::size_t>(value) % BaudTable.size()]);
}

void TCorvoComm::SetRetryCount(int32_t value) { retryCount = std::clamp(value, 0, MaxRetryCount); }

void TCorvoComm::BuildFrame(WorkArea& area, uint8_t command, uint16_t argument, const WorkArea& payload) {
    area.fill(0);
    area[0] = command;
    area[1] = static_cast<uint8_t>(argument & 0xFF);
    area[2] = static_cast<uint8_t>(argument >> 8);
    std::copy_n(payload.begin(), PayloadSize, area.begin() + FramePayloadOffset);
    SealFrame(area);
}

bool TCorvoComm::MayStart() {
    if (!StopRequested()) return true;
    lastOutcome = OutcomeAborted;
    return false;
}

void TCorvoComm::Notice(const std::string& text) {
    if (OnNotice) {
        OnNotice(text);
    } else if (TraceOn) {
        Trace("Notice: " + text);
    }
}

bool TCorvoComm::SendCommand(uint8_t command, uint16_t argument) {
    if (!MayStart()) return false;
    const ExchangeScope exchange(wire);
    BuildFrame(frameArea, command, argument, Payload);
    const bool ok = TransmitFrame(static_cast<int32_t>(FrameSize));
    if (BroadCast) ++BroadcastCount;
    return ok;
}

bool TCorvoComm::SendRawFrame(std::span<const uint8_t> frame, int32_t length) {
    if (!MayStart()) return false;
    const ExchangeScope exchange(wire);
    std::fill_n(frameArea.begin(), MaxReceive, uint8_t{0});
    const auto n = static_cast<std::size_t>(std::clamp<int32_t>(length, 0, static_cast<int32_t>(MaxReceive)));
    std::copy_n(frame.begin(), std::min(n, frame.size()), frameArea.begin());
    const bool ok = TransmitFrame(static_cast<int32_t>(n));
    if (BroadCast) ++BroadcastCount;
    return ok;
}

bool TCorvoComm::RequestData(uint8_t command, uint16_t argument) {
    static const ReplyRule anyReply;
    return RequestData(command, argument, anyReply);
}

bool TCorvoComm::RequestData(uint8_t command, uint16_t argument, const ReplyRule& rule) {
    const ExchangeScope exchange(wire);
    BuildFrame(requestArea, command, argument, Payload);
    const bool ok = MayStart() && RequestExchange(rule);
    // Made in every case: after a failure Payload holds whatever frame stood in FrameArea.
    std::copy_n(frameArea.begin() + FramePayloadOffset, PayloadSize, Payload.begin());
    return ok;
}

bool TCorvoComm::TransmitFrame(int32_t length) {
    if (Mode == tmCOM) return SerialTransmitFrame(length);
    const int32_t r = UdpExchange(frameArea, length, nullptr);
    if (BroadCast) {
        // One attempt's worth of datagrams; only a negative outcome fails.
        if (r < 0) {
            Aborted = true;
            return false;
        }
        return true;
    }
    return r == OutcomeAcknowledged;
}

bool TCorvoComm::RequestExchange(const ReplyRule& rule) {
    if (Mode == tmCOM) return SerialRequestExchange(rule);
    const int32_t r = UdpExchange(requestArea, static_cast<int32_t>(FrameSize), &rule);
    if (r != OutcomeData) return false;
    std::copy_n(packetArea.begin(), FrameSize, frameArea.begin());
    return true;
}

bool TCorvoComm::Answers(const ReplyRule& rule, std::span<const uint8_t> reply, std::size_t length) const {
    if (length < rule.length) return false;
    if (rule.echoesRequest && !std::equal(requestArea.begin(), requestArea.begin() + FramePayloadOffset, reply.begin())) {
        return false;
    }
    return !rule.accepts || rule.accepts(reply.first(FrameSize));
}

void TCorvoComm::ResetReceive() {
    Aborted = false;
    FirstByte = 0;
    RxState = -1;
    RxCount = 0;
}

void TCorvoComm::StoreReceived(std::span<const uint8_t> bytes) {
    const auto room = MaxReceive - static_cast<std::size_t>(RxCount);
    const std::size_t n = std::min(bytes.size(), room);
    std::copy_n(bytes.begin(), n, packetArea.begin() + RxCount);
    RxCount += static_cast<int32_t>(n);
    if (RxState == -1 && (packetArea[0] == ReplyAck || packetArea[0] == ReplyRefuse)) {
        FirstByte = packetArea[0];
        RxState = 1;
        RxCount = 0;
        if (TraceOn) {
            Trace(">>>>>>Receive data<<<<<<<<");
            TraceDump(std::span(packetArea).first(n), false);
            Trace("");
        }
        return;
    }
    RxState = 0;
    if (RxCount >= 301) {
        RxState = 1;
        RxCount = 0;
        if (TraceOn) {
            Trace(">>>>>>Receive data<<<<<<<<");
            TraceDump(std::span(packetArea).first(301), false);
            Trace("");
        }
    }
}

int32_t TCorvoComm::OutcomeFromFirstByte() const {
    if (FirstByte == ReplyRefuse) return OutcomeRefused;
    if (FirstByte == ReplyAck) return OutcomeAcknowledged;
    return OutcomeData;
}

void TCorvoComm::FillLoginFrame(uint32_t code) {
    frameArea.fill(0);
    frameArea[0] = CmdSession;
    frameArea[1] = static_cast<uint8_t>(ArgLogin);
    frameArea[2] = 0;
    PutPackedLittle(std::span(frameArea).subspan(LoginCodeOffset, 4), BroadCast ? 0 : code);
    const LocalDateTime now = Clock();
    const int fields[6] = {now.year % 100, now.month, now.day, now.hour, now.minute, now.second};
    for (std::size_t i = 0; i < 6; ++i) frameArea[LoginClockOffset + i] = PackedPair(fields[i]);
    frameArea[LoginSpeedOffset] = static_cast<uint8_t>(baudRate);
    if (BroadCast) {
        frameArea[LoginScaleTypeOffset] = BroadCastScaleType == tbs1024 ? 0x5A : 0xA5;
        for (std::size_t i = 0; i < BroadcastScaleCount; ++i) {
            BroadcastScales[i].status = 0;
            PutPackedLittle(std::span(frameArea).subspan(LoginScalesOffset + 4 * i, 4),
                            static_cast<uint32_t>(BroadcastScales[i].number));
        }
    }
    SealFrame(frameArea);
}

void TCorvoComm::FillLogoutFrame(uint32_t code) {
    frameArea.fill(0);
    frameArea[0] = CmdSession;
    frameArea[1] = static_cast<uint8_t>(ArgLogout);
    PutPackedLittle(std::span(frameArea).subspan(LoginCodeOffset, 4), code);
    SealFrame(frameArea);
}

bool TCorvoComm::Login(uint32_t code) {
    if (!MayStart()) return false;
    const ExchangeScope exchange(wire);
    FillLoginFrame(code);
    if (Mode == tmCOM) return SerialLogin();
    const bool ok = TransmitFrame(static_cast<int32_t>(FrameSize));
    if (ok && BroadCast) BroadcastCount = 0;
    return ok;
}

bool TCorvoComm::Logout(uint32_t code) {
    if (!MayStart()) return false;
    const ExchangeScope exchange(wire);
    FillLogoutFrame(code);
    return TransmitFrame(static_cast<int32_t>(FrameSize));
}

void TCorvoComm::OpenChannel(int32_t open, const std::string& host, int32_t port) {
    if (Mode == tmTCPIP) {
        Host = host;
        Port = port;
        udp1.Close();
        return;
    }
    if (open == 1) {
        if (active) comm1.Close();
        active = false;
        comm1.Open(CommName);
        active = true;
        traceLines.clear();
    } else {
        active = false;
        comm1.Close();
        traceLines.clear();
    }
}

}  // namespace kalto
