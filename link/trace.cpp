// The trace: what the link sends and receives, line by line, and the file DEBUG.LOG.
#include "link/trace.hpp"

#include <cstdio>
#include <fstream>
#include <functional>

#include "link/session_frames.hpp"
#include "platform/system.hpp"

namespace kalto {
namespace {

constexpr std::size_t DumpBytesPerLine = 16;

}  // namespace

void LinkTrace::Line(std::string line) {
    if (on_) lines_.push_back(std::move(line));
}

namespace {

// Sixteen bytes to a line, "%2.2X " each; bytes in hidden are written as "** ".
void DumpLines(std::span<const uint8_t> bytes, ByteRange hidden, const std::function<void(std::string)>& add) {
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char hex[4];
        if (hidden.Contains(i)) {
            std::snprintf(hex, sizeof hex, "** ");
        } else {
            std::snprintf(hex, sizeof hex, "%2.2X ", bytes[i]);
        }
        line += hex;
        if ((i + 1) % DumpBytesPerLine == 0) {
            add(std::move(line));
            line.clear();
        }
    }
    if (!line.empty()) add(std::move(line));
}

}  // namespace

void LinkTrace::Dump(std::span<const uint8_t> bytes, bool maskLoginCode) {
    if (!on_) return;
    // The login code is a secret: its bytes never reach the trace.
    const ByteRange hidden = maskLoginCode && IsSessionFrame(bytes) ? LoginCodeFrameBytes : ByteRange{};
    DumpLines(bytes, hidden, [this](std::string line) { Line(std::move(line)); });
}

void LinkTrace::PacketDump(std::span<const uint8_t> bytes) {
    if (!on_) return;
    const ByteRange hidden = IsSessionPacket(bytes) ? LoginCodePacketBytes : ByteRange{};
    DumpLines(bytes, hidden, [this](std::string line) { Line(std::move(line)); });
}

void LinkTrace::Retry(int32_t attempt) {
    if (!on_) return;
    Line("");
    Line("Retry:" + std::to_string(attempt));
}

std::string LinkTrace::Path() const { return path_.empty() ? HostExecutableFolder() + "DEBUG.LOG" : path_; }

void LinkTrace::Save() const {
    std::ofstream out(Path(), std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines_) out << line << "\r\n";
}

}  // namespace kalto
