#pragma once
// The link's trace: what the link sends and receives, line by line, while it is switched on; the
// lines of the last exchange only, and the file they are written to (DEBUG.LOG beside the host
// executable unless set). A login or logout frame's code, and the frame's sum, never reach it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kalto {

class LinkTrace {
public:
    void SetOn(bool on) { on_ = on; }
    bool On() const { return on_; }

    // Each adds lines only while the trace is on.
    void Line(std::string line);
    // Sixteen bytes to a line; a login or logout frame's code and sum bytes written as "**" when
    // asked.
    void Dump(std::span<const uint8_t> bytes, bool maskLoginCode);
    // A serial packet's bytes; one carrying a login or logout frame hides the code's and the
    // sum's bytes too.
    void PacketDump(std::span<const uint8_t> bytes);
    // The line pair before a serial attempt after the first.
    void Retry(int32_t attempt);

    // A new exchange starts: the lines of the last one go.
    void Clear() { lines_.clear(); }
    const std::vector<std::string>& Lines() const { return lines_; }
    // Writes the lines to the file, replacing what it held.
    void Save() const;
    void SetPath(std::string path) { path_ = std::move(path); }
    std::string Path() const;

private:
    bool on_ = false;
    std::vector<std::string> lines_;
    std::string path_;
};

}  // namespace kalto
