#include "link/corvo_comm.hpp"

#include <algorithm>
#include <cstring>

#include "codec/packed_decimal.hpp"
#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "link/baud_table.hpp"

namespace kalto {
namespace {

using namespace protocol;

// The modulo keeps a value outside the enum within the table: 7 gives index 2, so 38400.
int32_t SpeedOf(TBaudRate rate) { return BaudTable[static_cast<std::size_t>(rate) % BaudTable.size()]; }

// The four packed-decimal bytes of a session frame at offset.
std::span<uint8_t, 4> PackedAt(WorkArea& area, std::size_t offset) { return std::span(area).subspan(offset).first<4>(); }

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
    // A reference to the link's own pointer, so the link must outlive the scope.
    const std::shared_ptr<WireObserver>& wire;
};

}  // namespace

TCorvoComm::TCorvoComm() { SetBaudRate(tbr9600); }

TCorvoComm::~TCorvoComm() {
    core.aborted = true;
    serial.Close();
    udp.Close();
}

void TCorvoComm::SetBaudRate(TBaudRate value) {
    baudRate = value;
    serial.SetSpeed(SpeedOf(value));
}

// 15 becomes 10 and -1 becomes 0; with 0 the first attempt is still made.
void TCorvoComm::SetRetryCount(int32_t value) { retryCount = std::clamp(value, 0, MaxRetryCount); }

void TCorvoComm::BuildFrame(WorkArea& area, uint8_t command, uint16_t argument, const WorkArea& payload) {
    area.fill(0);
    area[0] = command;
    // Low byte first: argument 0x1234 travels as 0x34, 0x12.
    area[1] = static_cast<uint8_t>(argument & 0xFF);
    area[2] = static_cast<uint8_t>(argument >> 8);
    std::copy_n(payload.begin(), PayloadSize, area.begin() + FramePayloadOffset);
    // Sealed last, because the sum covers command, argument and payload.
    SealFrame(area);
}

bool TCorvoComm::MayStart() {
    if (!StopRequested()) return true;
    lastOutcome = Outcome::Aborted;
    return false;
}

Outcome TCorvoComm::SendCommand(uint8_t command, uint16_t argument) {
    if (!MayStart()) return lastOutcome;
    const ExchangeScope exchange(wire);
    BuildFrame(core.frame, command, argument, Payload);
    const Outcome r = TransmitFrame(ExchangeKind::Command, static_cast<int32_t>(FrameSize));
    if (BroadCast) ++BroadcastCount;
    return r;
}

Outcome TCorvoComm::SendRawFrame(std::span<const uint8_t> frame, int32_t length) {
    if (!MayStart()) return lastOutcome;
    const ExchangeScope exchange(wire);
    std::fill_n(core.frame.begin(), MaxReceive, uint8_t{0});
    const auto n = static_cast<std::size_t>(std::clamp<int32_t>(length, 0, static_cast<int32_t>(MaxReceive)));
    std::copy_n(frame.begin(), std::min(n, frame.size()), core.frame.begin());
    const Outcome r = TransmitFrame(ExchangeKind::Command, static_cast<int32_t>(n));
    if (BroadCast) ++BroadcastCount;
    return r;
}

Outcome TCorvoComm::RequestData(uint8_t command, uint16_t argument) {
    static const ReplyRule anyReply;
    return RequestData(command, argument, anyReply);
}

Outcome TCorvoComm::RequestData(uint8_t command, uint16_t argument, const ReplyRule& rule) {
    const ExchangeScope exchange(wire);
    BuildFrame(core.request, command, argument, Payload);
    if (MayStart()) RunExchange(ExchangeKind::Request, std::span<const uint8_t>(core.request).first(FrameSize), &rule);
    // Made in every case: after a failure Payload holds whatever frame stood in FrameArea.
    std::copy_n(core.frame.begin() + FramePayloadOffset, PayloadSize, Payload.begin());
    return lastOutcome;
}

Channel& TCorvoComm::CurrentChannel() {
    if (Mode == tmCOM) return serial;
    return udp;
}

Outcome TCorvoComm::RunExchange(ExchangeKind kind, std::span<const uint8_t> frame, const ReplyRule* rule) {
    // The trace holds the last exchange only, on both channels.
    core.trace.Clear();
    const ExchangeOrder order{kind,
                              frame,
                              rule,
                              RetryPolicy{retryCount, RetryInterval, BroadCast, BroadCastInterval, SpeedOf(baudRate)},
                              ExchangeTarget{Host, Port, wire.get()},
                              OnNotice};
    try {
        lastOutcome = loop.Exchange(CurrentChannel(), core, order);
    } catch (...) {
        lastOutcome = Outcome::Aborted;
        throw;
    }
    return lastOutcome;
}

Outcome TCorvoComm::TransmitFrame(ExchangeKind kind, int32_t length) {
    const auto n = static_cast<std::size_t>(std::clamp<int32_t>(length, 0, static_cast<int32_t>(WorkAreaSize)));
    const Outcome r = RunExchange(kind, std::span<const uint8_t>(core.frame).first(n), nullptr);
    // A broadcast: one attempt's worth of frames; only a refusal or a failure of the line fails.
    if (BroadCast && !Ok(r)) core.aborted = true;
    return r;
}

void TCorvoComm::FillLoginFrame(uint32_t code) {
    core.frame.fill(0);
    core.frame[FrameCommandOffset] = CmdMemory;
    core.frame[FrameArgumentOffset] = static_cast<uint8_t>(ArgLogin);
    core.frame[FrameArgumentOffset + 1] = 0;
    PutPackedLittle(PackedAt(core.frame, LoginCodeOffset), BroadCast ? 0 : code);
    const LocalDateTime now = Clock();
    const int fields[6] = {now.year % 100, now.month, now.day, now.hour, now.minute, now.second};
    for (std::size_t i = 0; i < 6; ++i) core.frame[LoginClockOffset + i] = PackedPair(fields[i]);
    core.frame[LoginSpeedOffset] = static_cast<uint8_t>(baudRate);
    if (BroadCast) {
        core.frame[LoginScaleTypeOffset] = BroadCastScaleType == tbs1024 ? LoginScaleType1024 : LoginScaleType5120;
        for (std::size_t i = 0; i < BroadcastScaleCount; ++i) {
            BroadcastScales[i].status = 0;
            PutPackedLittle(PackedAt(core.frame, LoginScalesOffset + LoginCodeSize * i),
                            static_cast<uint32_t>(BroadcastScales[i].number));
        }
    }
    SealFrame(core.frame);
}

void TCorvoComm::FillLogoutFrame(uint32_t code) {
    core.frame.fill(0);
    core.frame[FrameCommandOffset] = CmdMemory;
    core.frame[FrameArgumentOffset] = static_cast<uint8_t>(ArgLogout);
    PutPackedLittle(PackedAt(core.frame, LoginCodeOffset), code);
    SealFrame(core.frame);
}

Outcome TCorvoComm::Login(uint32_t code) {
    if (!MayStart()) return lastOutcome;
    const ExchangeScope exchange(wire);
    FillLoginFrame(code);
    const Outcome r = TransmitFrame(ExchangeKind::Login, static_cast<int32_t>(FrameSize));
    if (Ok(r) && BroadCast) BroadcastCount = 0;
    return r;
}

Outcome TCorvoComm::Logout(uint32_t code) {
    if (!MayStart()) return lastOutcome;
    const ExchangeScope exchange(wire);
    FillLogoutFrame(code);
    return TransmitFrame(ExchangeKind::Command, static_cast<int32_t>(FrameSize));
}

void TCorvoComm::OpenChannel(int32_t open, const std::string& host, int32_t port) {
    if (Mode == tmTCPIP) {
        Host = host;
        Port = port;
        udp.Open(host);
        return;
    }
    if (open == 1) {
        if (active) serial.Close();
        active = false;
        serial.Open(CommName);
        active = true;
        core.trace.Clear();
    } else {
        active = false;
        serial.Close();
        core.trace.Clear();
    }
}

}  // namespace kalto
