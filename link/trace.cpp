// The trace: what the link sends and receives, line by line, and the file DEBUG.LOG.
#include <cstdio>
#include <fstream>

#include "link/corvo_comm.hpp"
#include "link/session_frames.hpp"

namespace kalto {
namespace {

constexpr std::size_t DumpBytesPerLine = 16;

}  // namespace

void TCorvoComm::Trace(std::string line) {
    if (TraceOn) traceLines.push_back(std::move(line));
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

void TCorvoComm::TraceDump(std::span<const uint8_t> bytes, bool maskLoginCode) {
    if (!TraceOn) return;
    // The login code is a secret: its bytes never reach the trace.
    const ByteRange hidden = maskLoginCode && IsSessionFrame(bytes) ? LoginCodeFrameBytes : ByteRange{};
    DumpLines(bytes, hidden, [this](std::string line) { Trace(std::move(line)); });
}

void TCorvoComm::TracePacketDump(std::span<const uint8_t> bytes) {
    if (!TraceOn) return;
    const ByteRange hidden = IsSessionPacket(bytes) ? LoginCodePacketBytes : ByteRange{};
    DumpLines(bytes, hidden, [this](std::string line) { Trace(std::move(line)); });
}

void TCorvoComm::TraceRetry(int32_t attempt) {
    if (!TraceOn) return;
    Trace("");
    Trace("Retry:" + std::to_string(attempt));
}

std::string TCorvoComm::TracePath() const {
    return tracePath.empty() ? HostExecutableFolder() + "DEBUG.LOG" : tracePath;
}

void TCorvoComm::SaveTrace() {
    std::ofstream out(TracePath(), std::ios::binary | std::ios::trunc);
    for (const std::string& line : traceLines) out << line << "\r\n";
}

}  // namespace kalto
