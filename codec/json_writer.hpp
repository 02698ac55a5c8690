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
// Numbers are written the same whatever the C locale (no printf, no locale at all): from the
// shortest digits that read back as the value, rounded to 15 only when it needs more.
// Choices of ours: -0 is written as 0; NaN and infinities, which JSON cannot hold and a record
// never carries, are written as 0 so that the member stays a number.
//
// Texts come in as 8-bit host text (system ANSI code page). The writer widens them to UTF-8,
// escapes there (so the second byte of a double-byte character is never mistaken for a '\'),
// and narrows the finished text back, so the host gets its own bytes back unchanged.
//
// One writer serves a whole upload: Begin() starts the next object in the same buffers, so a
// loop over records allocates nothing once the buffers have grown to the largest record.
#include <cstdint>
#include <string>
#include <string_view>

namespace kalto {

enum class ZeroChar : uint8_t { Raw, Escaped };

class JsonWriter {
public:
    explicit JsonWriter(ZeroChar zeroChar = ZeroChar::Raw) : zeroChar_(zeroChar) { Begin(); }

    // Starts a new object (a new writer has already begun one); what the writer held is dropped.
    void Begin();

    void AddInteger(std::string_view key, int64_t value);
    void AddNumber(std::string_view key, double value);
    void AddFixed(std::string_view key, double value);
    void AddBool(std::string_view key, bool value);
    void AddText(std::string_view key, std::string_view ansiText);

    // Closes the object and returns its 8-bit text; once per object. The view stays valid, and
    // its data() is zero-terminated, until the next Begin().
    std::string_view Finish();

private:
    void StartMember(std::string_view key);
    void AppendQuoted(std::string_view ansiText);

    ZeroChar zeroChar_;
    int memberCount_ = 0;
    bool allAscii_ = true;  // no text of this object needed widening
    std::string utf8_;     // the object being built
    std::string scratch_;  // one text widened to UTF-8
    std::string ansi_;     // the finished object, narrowed back
};

// The number forms on their own, for other texts that need them. Each appends to `out`.
void AppendGeneralNumber(double value, std::string& out);
void AppendFixedNumber(double value, std::string& out);

}  // namespace kalto
