// The trace: what the link sends and receives, line by line, and the file DEBUG.LOG.
#include <cstdio>
#include <fstream>

#include "link/corvo_comm.hpp"

namespace kalto {
namespace {

constexpr std::size_t DumpBytesPerLine = 16;
constexpr std::size_t LoginCodeFirst = 3;
constexpr std::size_t LoginCodeLast = 6;

bool IsSessionFrame(std::span<const uint8_t> bytes) {
    return bytes.size() > LoginCodeLast && bytes[0] == 14 && (bytes[1] == 1 || bytes[1] == 2) && bytes[2] == 0;
}

}  // namespace

void TCorvoComm::Trace(std::string line) {
    if (TraceOn) traceLines.push_back(std::move(line));
}

void TCorvoComm::TraceDump(std::span<const uint8_t> bytes, bool maskLoginCode) {
    // The login code is a secret: its bytes never reach the trace.
    const bool mask = maskLoginCode && IsSessionFrame(bytes);
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char hex[4];
        if (mask && i >= LoginCodeFirst && i <= LoginCodeLast) {
            std::snprintf(hex, sizeof hex, "** ");
        } else {
            std::snprintf(hex, sizeof hex, "%2.2X ", bytes[i]);
        }
        line += hex;
        if ((i + 1) % DumpBytesPerLine == 0) {
            Trace(std::move(line));
            line.clear();
        }
    }
    if (!line.empty()) Trace(std::move(line));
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
