// The trace: what the link sends and receives, line by line, and the file DEBUG.LOG.
#include "link/trace.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>

#include "link/session_frames.hpp"
#include "platform/files.hpp"
#include "platform/system.hpp"

namespace kalto {
namespace {

constexpr std::size_t DumpBytesPerLine = 16;

}  // namespace

void LinkTrace::Line(std::string line) {
    if (on_) lines_.push_back(std::move(line));
}

namespace {

// Sixteen bytes to a line, "%2.2X " each; bytes in a hidden range are written as "** ".
void DumpLines(std::span<const uint8_t> bytes, std::span<const ByteRange> hidden, const std::function<void(std::string)>& add) {
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char hex[4];
        if (std::any_of(hidden.begin(), hidden.end(), [i](const ByteRange& r) { return r.Contains(i); })) {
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
    // The login code is a secret: neither its bytes nor the sum over them reach the trace.
    static constexpr std::array<ByteRange, 2> hidden{LoginCodeFrameBytes, LoginSumFrameBytes};
    const bool mask = maskLoginCode && IsSessionFrame(bytes);
    DumpLines(bytes, mask ? std::span<const ByteRange>(hidden) : std::span<const ByteRange>{},
              [this](std::string line) { Line(std::move(line)); });
}

void LinkTrace::PacketDump(std::span<const uint8_t> bytes) {
    if (!on_) return;
    static constexpr std::array<ByteRange, 2> hidden{LoginCodePacketBytes, LoginSumPacketBytes};
    DumpLines(bytes, IsSessionPacket(bytes) ? std::span<const ByteRange>(hidden) : std::span<const ByteRange>{},
              [this](std::string line) { Line(std::move(line)); });
}

void LinkTrace::Retry(int32_t attempt) {
    if (!on_) return;
    Line("");
    Line("Retry:" + std::to_string(attempt));
}

std::string LinkTrace::Path() const { return path_.empty() ? HostExecutableFolder() + "DEBUG.LOG" : path_; }

void LinkTrace::Save() const {
    // Only a plain file is written: a FIFO or a device named as the trace must not hold the call.
    std::FILE* out = OpenPlainFileForWrite(Path(), FileWrite::Replace, false, nullptr);
    if (!out) return;
    for (const std::string& line : lines_) {
        std::fwrite(line.data(), 1, line.size(), out);
        std::fwrite("\r\n", 1, 2, out);
    }
    std::fclose(out);
}

}  // namespace kalto
