#pragma once
// The JSON texts the uploads hand to the host, in our house layout, one object per record:
//
//   {CR LF " " "key" ": " value ("," CR LF " " "key" ": " value)* CR LF "}"
//
// an object without members is "{" CR LF "}". Members stay in the order they are added.
//
// Values:
// - AddInteger: decimal, "-" for negatives.
// - AddNumber: general format with at most 15 significant digits, "." as decimal point, no
//   trailing zeros (0.5, 12.34, 3; exponent form only where "%.15g" would choose it: 1e+20).
// - AddFixed: the same digits, always in fixed notation (1e+20 is written out in full), for the
//   sale records.
// - AddBool: true / false.
// - AddText: in quotation marks; only '"' and '\' are escaped (each by a backslash in front),
//   and with ZeroChar::Escaped also the zero character, as \u0000. Every other byte, line
//   breaks and bytes above 0x7F included, is written unchanged.
// Numbers come from codec/number_text (SignificantDigits::Fifteen, the General and the Fixed
// notation) and texts from codec/json_escape, the formatter and the escaper the handle API's
// records use with their own rules: the same whatever the C locale (no printf, no locale at
// all). Choices of ours: -0 is written as 0; NaN and infinities, which JSON cannot hold and a
// record never carries, are written as 0 so that the member stays a number.
//
// Texts come in as 8-bit host text (system ANSI code page). The writer widens them to UTF-8,
// escapes there (so the second byte of a double-byte character is never mistaken for a '\'),
// and narrows the finished text back, so the host gets its own bytes back unchanged.
//
// One writer serves a whole upload: Begin() starts the next object in the same buffers, so a
// loop over records allocates nothing once the buffers have grown to the largest record. A new
// writer has room for 1 KiB of text, more than a PLU, sale or one-image message record takes,
// so such an upload's writer never grows. Every member goes straight into that room: its size
// at most is made sure of once, then its bytes are put in at a pointer.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "codec/json_escape.hpp"
#include "codec/number_text.hpp"

namespace kalto {

enum class ZeroChar : uint8_t { Raw, Escaped };

// A member's key. A string literal becomes a key as the program is built, and whether it goes
// between its quotation marks as it stands (no '"', '\', zero byte or byte above 0x7F) is found
// then: writing such a key is one copy. Any other text is looked at when its key is made.
class JsonKey {
public:
    template <std::size_t N>
    consteval JsonKey(const char (&literal)[N])  // NOLINT: implicit, so that a literal is a key
        : text_(literal, std::char_traits<char>::length(literal)), plain_(IsPlain(text_)) {}
    explicit constexpr JsonKey(std::string_view text) : text_(text), plain_(IsPlain(text)) {}

    constexpr std::string_view Text() const { return text_; }
    constexpr bool Plain() const { return plain_; }

private:
    // ASCII that no writer's rules escape (a zero byte counts as escaped whatever the writer's).
    static constexpr bool IsPlain(std::string_view text) {
        for (const char c : text) {
            if (static_cast<unsigned char>(c) >= 0x80 || IsEscaped(c, JsonEscapes::AndZero)) return false;
        }
        return true;
    }

    std::string_view text_;
    bool plain_;
};

class JsonWriter {
public:
    explicit JsonWriter(ZeroChar zeroChar = ZeroChar::Raw);

    // Starts a new object (a new writer has already begun one); what the writer held is dropped.
    void Begin();

    // The short members are written here in full, so that a literal key's copy is of a size
    // known as the program is built.
    void AddInteger(JsonKey key, int64_t value) {
        char* out = StartMember(key, IntegerRoom);
        EndAt(std::to_chars(out, out + IntegerRoom, value).ptr);
    }
    void AddNumber(JsonKey key, double value) {
        EndAt(PutShortNumber(value, SignificantDigits::Fifteen, NumberNotation::General,
                             StartMember(key, NumberText::ShortRoom)));
    }
    void AddFixed(JsonKey key, double value) {
        const NumberText number(value, SignificantDigits::Fifteen);
        EndAt(number.Put(NumberNotation::Fixed, StartMember(key, number.Room(NumberNotation::Fixed))));
    }
    void AddBool(JsonKey key, bool value) {
        const std::string_view text = value ? std::string_view("true") : std::string_view("false");
        char* out = StartMember(key, text.size());
        std::memcpy(out, text.data(), text.size());
        EndAt(out + text.size());
    }
    void AddText(JsonKey key, std::string_view ansiText);

    // Closes the object and returns its 8-bit text; once per object. The view stays valid, and
    // its data() is zero-terminated, until the next Begin().
    std::string_view Finish();

private:
    static constexpr std::size_t InitialRoom = 1024;

    // A pointer to room for `bytes` more bytes at the end of the object.
    char* Room(std::size_t bytes) {
        if (buffer_.size() - used_ < bytes) Grow(bytes);
        return buffer_.data() + used_;
    }
    void Grow(std::size_t bytes);
    // The object's text now ends at `end` (within the room last asked for).
    void EndAt(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
    static constexpr std::size_t IntegerRoom = 24;  // "-9223372036854775808"

    // Writes the separator and the key, with room for `valueRoom` more bytes after them.
    char* StartMember(JsonKey key, std::size_t valueRoom) {
        if (!key.Plain()) return StartEscapedMember(key, valueRoom);
        const std::string_view name = key.Text();
        char* out = Room(PlainMemberExtra + name.size() + valueRoom);
        *out = ',';
        out += memberCount_ > 0 ? 1 : 0;
        ++memberCount_;
        std::memcpy(out, "\r\n \"", 4);
        std::memcpy(out + 4, name.data(), name.size());
        out += 4 + name.size();
        std::memcpy(out, "\": ", 3);
        return out + 3;
    }
    static constexpr std::size_t PlainMemberExtra = 8;  // ",", CR LF " " and the key's '"', then '": '
    char* StartEscapedMember(JsonKey key, std::size_t valueRoom);
    // The text in UTF-8: itself when it is ASCII, else widened into scratch.
    std::string_view Widened(std::string_view ansiText, std::string& scratch);
    // A UTF-8 text between quotation marks with its escapes: the most room it takes, and the
    // writing.
    std::size_t QuotedRoom(std::string_view utf8Text) const { return 2 + EscapedRoom(utf8Text, escapes_); }
    char* PutQuoted(std::string_view utf8Text, char* out) const;

    JsonEscapes escapes_;
    int memberCount_ = 0;
    bool allAscii_ = true;  // no text of this object needed widening
    std::string buffer_;    // the object being built (UTF-8): its first used_ bytes, then room
    std::size_t used_ = 0;
    std::string keyScratch_;  // a key widened to UTF-8
    std::string scratch_;     // a text widened to UTF-8
    std::string ansi_;        // the finished object, narrowed back
};

// The number forms on their own (AppendNumber with SignificantDigits::Fifteen), for other texts
// that need them. Each appends to `out`.
void AppendGeneralNumber(double value, std::string& out);
void AppendFixedNumber(double value, std::string& out);

}  // namespace kalto
