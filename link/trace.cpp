// The trace: what the link sends and receives, line by line, and the file DEBUG.LOG.
#include <cstdio>
#include <fstream>

#include "link/trace.hpp"

#include <functional>

#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "link/frame.hpp"
#include "link/packet.hpp"
#include "platform/system.hpp"

namespace kalto {
namespace {

constexpr std::size_t DumpBytesPerLine = 16;

// Where the login code sits: frame bytes 3..6; in a packet those travel at 4..7 and their high
// bits in byte 8.
struct Hidden {
    std::size_t first = 1;
    std::size_t last = 0;  // empty when last < first
};
constexpr Hidden FrameCode{LoginCodeOffset, LoginCodeOffset + LoginCodeSize - 1};
constexpr Hidden PacketCode{4, 8};
constexpr uint8_t PacketHigh = 0x80;

bool IsSessionHeader(uint8_t command, uint8_t argLow, uint8_t argHigh) {
    return command == protocol::CmdMemory && (argLow == protocol::ArgLogin || argLow == protocol::ArgLogout) && argHigh == 0;
}

bool IsSessionFrame(std::span<const uint8_t> bytes) {
    return bytes.size() > FrameCode.last && IsSessionHeader(bytes[0], bytes[1], bytes[2]);
}

bool IsSessionPacket(std::span<const uint8_t> bytes) {
    const auto low7 = [&](std::size_t i) { return static_cast<uint8_t>(bytes[i] & ~PacketHigh); };
    return bytes.size() > PacketCode.last && bytes[0] == PacketStart && IsSessionHeader(low7(1), low7(2), low7(3));
}

}  // namespace

void LinkTrace::Line(std::string line) {
    if (on_) lines_.push_back(std::move(line));
}

namespace {

// Sixteen bytes to a line, "%2.2X " each; bytes in hidden are written as "** ".
void DumpLines(std::span<const uint8_t> bytes, Hidden hidden, const std::function<void(std::string)>& add) {
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char hex[4];
        if (i >= hidden.first && i <= hidden.last) {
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
    const Hidden hidden = maskLoginCode && IsSessionFrame(bytes) ? FrameCode : Hidden{};
    DumpLines(bytes, hidden, [this](std::string line) { Line(std::move(line)); });
}

void LinkTrace::PacketDump(std::span<const uint8_t> bytes) {
    if (!on_) return;
    const Hidden hidden = IsSessionPacket(bytes) ? PacketCode : Hidden{};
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
