// Raw frame exports: thin calls into records/raw_frames.
#include "interface/export_guard.hpp"
#include "kaltodrv.h"
#include "records/raw_frames.hpp"

using namespace kalto;

namespace {

// Of a slot typed as a byte only the low 8 bits count.
uint8_t LowByte(int32_t slot) { return static_cast<uint8_t>(slot & 0xFF); }
// Builds the 16-bit argument from two slots, each cut to its low byte first: argLow 0x34 and
// argHigh 0x12 give 18 * 256 + 52 = 0x1234. An argLow of 0x1FF counts as 0xFF and carries nothing
// into the high byte.
uint16_t Argument(int32_t argLow, int32_t argHigh) {
    return static_cast<uint16_t>(LowByte(argHigh) * 256 + LowByte(argLow));
}

}  // namespace

extern "C" {

KALTO_API int32_t KALTO_CALL kaltoTransfercmddata(int32_t command, int32_t argLow, int32_t argHigh, int32_t,
                                                  const uint8_t* data, int32_t length) {
    return WithLink(ResultFailed, [&](TCorvoComm& link, LibraryState&) {
        // The command is cut to a byte like the argument slots, so 0x105 is sent on as 0x05; data
        // and length go on as given.
        return TransferCommandData(link, LowByte(command), Argument(argLow, argHigh), data, length);
    });
}

KALTO_API int32_t KALTO_CALL kaltoUploadData(int32_t command, int32_t argLow, int32_t argHigh, uint8_t* buffer,
                                             int32_t length) {
    return WithLink(ResultFailed, [&](TCorvoComm& link, LibraryState&) {
        return UploadData(link, LowByte(command), Argument(argLow, argHigh), buffer, length);
    });
}

KALTO_API int32_t KALTO_CALL kaltoTransferData(const uint8_t* header, int32_t headerHigh, const uint8_t* data, int32_t length) {
    return WithLink(ResultFailed,
                    [&](TCorvoComm& link, LibraryState&) { return TransferData(link, header, headerHigh, data, length); });
}

}  // extern "C"
