// The live weight and the raw frames on a handle.
#include <algorithm>
#include <cstring>
#include <string>

#include "codec/utf8.hpp"
#include "records/status_block.hpp"
#include "records/weight.hpp"
#include "session/scale_handle.hpp"

namespace kalto {
namespace {

// Both limits match the unsigned 8-bit and 16-bit types the raw calls cast to, so a checked value
// cannot wrap in the cast.
constexpr int32_t MaxCommand = 255;
constexpr int32_t MaxArgument = 65535;
constexpr char ScaleDecimalPoint = '.';

// A weight field of blanks (or zeros) is the scale's unstable reading.
bool FieldHoldsReading(std::span<const uint8_t> block) {
    // One byte that is neither a blank nor a zero byte is enough. The digit '0' is 0x30, so a
    // field showing "0.000" still counts as a reading.
    const auto field = block.subspan(WeightFieldOffset, WeightFieldSize);
    return std::any_of(field.begin(), field.end(), [](uint8_t b) { return b != ' ' && b != 0; });
}

// The weight field in reading order (the block holds it last character first), blanks and zeros
// around it dropped, a trailing minus put in front: "1.500", "-0.250", "" while the scale settles.
std::string DisplayText(std::span<const uint8_t> block) {
    const auto field = block.subspan(WeightFieldOffset, WeightFieldSize);
    // Reading the field backwards turns the bytes "-052.0 " into " 0.250-"; the steps below drop
    // the blank and move the minus, giving "-0.250".
    std::string text(field.rbegin(), field.rend());
    for (char& c : text) c = c == 0 ? ' ' : c;
    const auto first = text.find_first_not_of(' ');
    // A field of nothing but blanks has to leave here, because substr throws when it starts at
    // npos.
    if (first == std::string::npos) return "";
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    // A lone "-" stays as it is: there is no number to put it in front of.
    if (text.size() > 1 && text.back() == '-') text = "-" + text.substr(0, text.size() - 1);
    return text;
}

// Runs before the payload is touched, so a refused call sends nothing. What it throws is turned
// into a code by the guard in Run.
void CheckRawArguments(int32_t command, int32_t argument, const uint8_t* data, int32_t length) {
    if (command < 0 || command > MaxCommand) throw ShapeError("command " + std::to_string(command) + ": give 0 to 255");
    if (argument < 0 || argument > MaxArgument) {
        throw ShapeError("argument " + std::to_string(argument) + ": give 0 to 65535");
    }
    if (length < 0 || length > static_cast<int32_t>(PayloadSize)) {
        throw ShapeError("length " + std::to_string(length) + ": give 0 to 256 payload bytes");
    }
    if (data == nullptr && length > 0) throw ShapeError("no data (a null pointer) for " + std::to_string(length) + " bytes");
}

// Clearing first keeps bytes of an earlier exchange out of the frame when length is below the
// payload size. The length test also keeps a null data pointer away from memcpy.
void FillPayload(TCorvoComm& l, const uint8_t* data, int32_t length) {
    l.ClearPayload();
    if (length > 0) std::memcpy(l.Payload.data(), data, static_cast<std::size_t>(length));
}

}  // namespace

int32_t ScaleHandle::Weight(double* weight, int32_t* stable, char* text, int32_t size) {
    return Run([&](TCorvoComm& l) -> int32_t {
        if (weight == nullptr) throw ShapeError("no place for the weight (a null pointer)");
        if (text == nullptr && size > 0) throw ShapeError("no place for the weight's text (a null pointer)");
        *weight = 0.0;
        if (stable) *stable = 0;
        CopyUtf8Text("", text, size);
        if (!RequestStatusBlock(l)) return ExchangeFailure(l, "weight");
        const auto block = std::span<const uint8_t>(l.Payload).first(PayloadSize);
        const std::optional<double> w = WeightFromStatusBlock(block, ScaleDecimalPoint);
        if (!w) return Failure(KALTO_ERR_NO_DATA, "weight: the status block of " + target.Describe() + " shows no weight");
        *weight = *w;
        if (stable) *stable = FieldHoldsReading(block) ? 1 : 0;
        CopyUtf8Text(DisplayText(block), text, size);
        return KALTO_OK;
    });
}

int32_t ScaleHandle::RawSend(int32_t command, int32_t argument, const uint8_t* data, int32_t length) {
    return Run([&](TCorvoComm& l) -> int32_t {
        CheckRawArguments(command, argument, data, length);
        FillPayload(l, data, length);
        if (!Ok(l.SendCommand(static_cast<uint8_t>(command), static_cast<uint16_t>(argument)))) {
            return ExchangeFailure(l, "raw send of command " + std::to_string(command));
        }
        return KALTO_OK;
    });
}

int32_t ScaleHandle::RawRequest(int32_t command, int32_t argument, const uint8_t* data, int32_t length, uint8_t* reply,
                                int32_t replySize) {
    return Run([&](TCorvoComm& l) -> int32_t {
        CheckRawArguments(command, argument, data, length);
        if (reply == nullptr && replySize > 0) throw ShapeError("no place for the reply (a null pointer)");
        FillPayload(l, data, length);
        if (!Ok(l.RequestData(static_cast<uint8_t>(command), static_cast<uint16_t>(argument)))) {
            return ExchangeFailure(l, "raw request of command " + std::to_string(command));
        }
        const std::size_t n = std::min<std::size_t>(PayloadSize, static_cast<std::size_t>(std::max(replySize, 0)));
        if (n > 0) std::memcpy(reply, l.Payload.data(), n);
        return static_cast<int32_t>(PayloadSize);
    });
}

}  // namespace kalto
