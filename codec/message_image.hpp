#pragma once
// MessageImage: the fixed 256-byte form of one label message, the same in both directions.
//
//   offset  size  content
//   0       7     line table, entries 1 to 7: offset at which line n+1 begins (just after the
//                 n-th line break); unused entries 0. The empty message has byte 0 = 0xFF.
//   7       249   text area: text byte p at offset p + 7; each CR LF written as 0xFF 0xFF in
//                 the same two places; 0 after the text.
//   248     8     line table, entries 8 to 15, in use once all seven first entries are; then
//                 the text area ends at offset 247.
//
// Writing refuses a text the image cannot hold instead of cutting it (a label would silently
// lose part of its text). A text fits when it has at most 15 line breaks and
// - with at most six line breaks: at most 249 bytes, and a line break at its very end leaves an
//   entry no greater than 255 (so such a text has at most 248 bytes);
// - with seven to fifteen: at most 241 bytes. Seven counts here too: once all seven first
//   entries are filled, every reader takes bytes 248 to 255 as the second table, so text
//   standing there would come back as line offsets.
//
// Reading takes the last line up to offset 252 (the scale's own limit: bytes 253 to 255 of a
// last line do not read back), and, when the second table is in use, only up to offset 247 so
// that table bytes never read back as text. The text is then cut at its first zero byte and
// bytes of value 0x20 or less are trimmed from both ends.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kalto {

constexpr std::size_t MessageImageSize = 256;
constexpr std::size_t MessageTextOffset = 7;
constexpr std::size_t MessageMaxLineBreaks = 15;
constexpr uint8_t MessageEmptyMark = 0xFF;
constexpr uint8_t MessageLineBreakByte = 0xFF;
// A text reads back whole when the bytes up to its last one above 0x20 are at most this many (a
// last line's bytes past offset 252 are lost; the blanks after it are trimmed on reading anyway).
constexpr std::size_t MessageReadableBytes = 246;
// From this many line breaks on, the second line table is in use and the text ends before it.
constexpr std::size_t MessageLineBreaksForSecondTable = 7;
constexpr std::size_t MessageBytesWithSecondTable = 241;

using MessageImage = std::array<uint8_t, MessageImageSize>;

// Whether text fits one image (see above).
bool MessageTextFits(std::string_view text);
// Whether text fits one image and reads back as written, but for the blanks a reading trims:
// it fits, and its bytes up to the last one above 0x20 are at most MessageReadableBytes.
bool MessageTextReadsBack(std::string_view text);

// Writes the image of text into image (all 256 bytes). Returns false, leaving image untouched,
// when the text does not fit.
bool BuildMessageImage(std::string_view text, std::span<uint8_t, MessageImageSize> image);

// The text an image reads back as. Never fails; any 256 bytes give some text.
std::string DecodeMessageImage(std::span<const uint8_t, MessageImageSize> image);
// The same into `out`, which keeps its storage: it holds room for MessageImageSize bytes, the
// most an image reads back as, so a loop over images allocates once.
void DecodeMessageImage(std::span<const uint8_t, MessageImageSize> image, std::string& out);

// Bytes of value 0x20 or less removed from both ends of text cut at its first zero byte, in
// place: how the texts of messages read back.
void TrimMessageTextInPlace(std::string& text);

}  // namespace kalto
