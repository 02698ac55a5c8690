#include "codec/json_writer.hpp"

#include <algorithm>
#include <cstring>

#include "platform/code_page.hpp"

namespace kalto {

namespace {

constexpr std::string_view MemberStart = "\r\n ";
constexpr std::string_view ObjectEnd = "\r\n}";
constexpr std::string_view MemberColon = ": ";

char* PutChars(const char* from, std::size_t n, char* out) {
    std::memcpy(out, from, n);
    return out + n;
}

bool IsAscii(std::string_view text) {
    unsigned char any = 0;
    for (const char c : text) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

}  // namespace

void AppendGeneralNumber(double value, std::string& out) {
    AppendNumber(value, SignificantDigits::Fifteen, NumberNotation::General, out);
}

void AppendFixedNumber(double value, std::string& out) {
    AppendNumber(value, SignificantDigits::Fifteen, NumberNotation::Fixed, out);
}

JsonWriter::JsonWriter(ZeroChar zeroChar)
    : escapes_(zeroChar == ZeroChar::Escaped ? JsonEscapes::AndZero : JsonEscapes::QuoteAndBackslash) {
    buffer_.resize(InitialRoom);
    Begin();
}

void JsonWriter::Grow(std::size_t bytes) { buffer_.resize(std::max(buffer_.size() * 2, used_ + bytes)); }

void JsonWriter::Begin() {
    used_ = 0;
    ansi_.clear();
    char* out = Room(1);
    *out++ = '{';
    EndAt(out);
    memberCount_ = 0;
    allAscii_ = true;
}

std::string_view JsonWriter::Widened(std::string_view ansiText, std::string& scratch) {
    // ASCII is the same in both forms: only a text with other bytes needs widening.
    if (IsAscii(ansiText)) return ansiText;
    scratch.clear();
    AppendAnsiAsUtf8(ansiText, scratch);
    allAscii_ = false;
    return scratch;
}

char* JsonWriter::PutQuoted(std::string_view utf8Text, char* out) const {
    *out++ = '"';
    out = PutEscaped(utf8Text, escapes_, out);
    *out++ = '"';
    return out;
}

char* JsonWriter::StartEscapedMember(JsonKey key, std::size_t valueRoom) {
    const std::string_view name = Widened(key.Text(), keyScratch_);
    char* out = Room(1 + MemberStart.size() + QuotedRoom(name) + MemberColon.size() + valueRoom);
    if (memberCount_ > 0) *out++ = ',';
    ++memberCount_;
    out = PutChars(MemberStart.data(), MemberStart.size(), out);
    out = PutQuoted(name, out);
    return PutChars(MemberColon.data(), MemberColon.size(), out);
}

void JsonWriter::AddText(JsonKey key, std::string_view ansiText) {
    // Most texts: ASCII with nothing to escape, one copy.
    if (IsPlainAscii(ansiText, escapes_)) {
        char* out = StartMember(key, ansiText.size() + 2);
        *out++ = '"';
        out = PutChars(ansiText.data(), ansiText.size(), out);
        *out++ = '"';
        EndAt(out);
        return;
    }
    const std::string_view text = Widened(ansiText, scratch_);
    EndAt(PutQuoted(text, StartMember(key, QuotedRoom(text))));
}

std::string_view JsonWriter::Finish() {
    char* out = PutChars(ObjectEnd.data(), ObjectEnd.size(), Room(ObjectEnd.size() + 1));
    *out = '\0';  // data() is zero-terminated
    EndAt(out);
    const std::string_view utf8(buffer_.data(), used_);
    // An object of ASCII only reads the same in both forms: nothing to narrow.
    if (allAscii_) return utf8;
    ansi_.clear();
    AppendUtf8AsAnsi(utf8, ansi_);
    return ansi_;
}

}  // namespace kalto
