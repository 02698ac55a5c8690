#pragma once
// Raw frame access: commands the library has no operation of its own for. The host gives the
// command, the argument and the payload bytes (or the leading bytes of the frame itself), the
// scale judges them; nothing here is validated beyond the lengths.
//
// A host's length is a signed count: above 256 it is cut to 256, zero or below means no bytes.
// A null pointer with a positive length is refused (-1, nothing sent) instead of being read.
#include <cstdint>

#include "link/corvo_comm.hpp"

namespace kalto {

// What kaltoTransferData answers when the scale does not acknowledge (the others answer -1).
inline constexpr int32_t RawFrameNotAcknowledged = 1;

// The byte count a host length stands for: 0 to 256.
std::size_t RawLength(int32_t length);

// Payload = the first RawLength(length) bytes of data, zeros after; SendCommand. 0 or -1.
int32_t TransferCommandData(TCorvoComm& link, uint8_t command, uint16_t argument, const uint8_t* data, int32_t length);

// As TransferCommandData with RequestData; on success the first RawLength(length) bytes of the
// reply's payload go back to buffer. On failure buffer is left as it was. 0 or -1.
int32_t UploadData(TCorvoComm& link, uint8_t command, uint16_t argument, uint8_t* buffer, int32_t length);

// Sends the 261-byte frame made of the header's headerHigh + 1 bytes, then RawLength(length)
// data bytes, zeros up to byte 258 (what lies beyond byte 258 is not sent) and the sum.
// Payload is cleared. 0 acknowledged, RawFrameNotAcknowledged otherwise, -1 for a null
// pointer with bytes to read.
int32_t TransferData(TCorvoComm& link, const uint8_t* header, int32_t headerHigh, const uint8_t* data, int32_t length);

}  // namespace kalto
