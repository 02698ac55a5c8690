#include "records/raw_frames.hpp"

#include <algorithm>
#include <array>

#include "records/legacy_result.hpp"

namespace kalto {
namespace {

// Bytes 0..258 of a frame carry header and data; 259 and 260 the sum.
constexpr std::size_t FrameBodySize = FrameSumOffset;

// Clears Payload and copies the host's bytes to its start; false for a null pointer with bytes.
bool FillPayload(TCorvoComm& link, const uint8_t* data, int32_t length) {
    const std::size_t n = RawLength(length);
    if (n > 0 && data == nullptr) return false;
    link.ClearPayload();
    std::copy_n(data, n, link.Payload.begin());
    return true;
}

}  // namespace

std::size_t RawLength(int32_t length) {
    return static_cast<std::size_t>(std::clamp<int32_t>(length, 0, static_cast<int32_t>(PayloadSize)));
}

int32_t TransferCommandData(TCorvoComm& link, uint8_t command, uint16_t argument, const uint8_t* data, int32_t length) {
    if (!FillPayload(link, data, length)) return LegacyFailure;
    return LegacyResult(link.SendCommand(command, argument));
}

int32_t UploadData(TCorvoComm& link, uint8_t command, uint16_t argument, uint8_t* buffer, int32_t length) {
    if (!FillPayload(link, buffer, length)) return LegacyFailure;
    if (!Ok(link.RequestData(command, argument))) return LegacyFailure;
    std::copy_n(link.Payload.begin(), RawLength(length), buffer);
    return 0;
}

int32_t TransferData(TCorvoComm& link, const uint8_t* header, int32_t headerHigh, const uint8_t* data, int32_t length) {
    // headerHigh is the index of the header's last byte: -1 (or below) for none.
    const std::size_t headerCount = headerHigh < 0 ? 0 : std::min(static_cast<std::size_t>(headerHigh) + 1, FrameBodySize);
    const std::size_t dataCount = std::min(RawLength(length), FrameBodySize - headerCount);
    if ((headerCount > 0 && header == nullptr) || (dataCount > 0 && data == nullptr)) return LegacyFailure;
    // Later requests that send Payload as it stands then send zeros.
    link.ClearPayload();
    std::array<uint8_t, FrameSize> frame{};
    std::copy_n(header, headerCount, frame.begin());
    std::copy_n(data, dataCount, frame.begin() + static_cast<std::ptrdiff_t>(headerCount));
    SealFrame(frame);
    return Ok(link.SendRawFrame(frame, static_cast<int32_t>(frame.size()))) ? 0 : RawFrameNotAcknowledged;
}

}  // namespace kalto
