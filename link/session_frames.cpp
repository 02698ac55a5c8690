#include "link/session_frames.hpp"

#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "link/packet.hpp"

namespace kalto {
namespace {

constexpr uint8_t PacketHigh = PacketHighBit;

bool IsSessionHeader(uint8_t command, uint8_t argLow, uint8_t argHigh) {
    return command == protocol::CmdMemory && (argLow == protocol::ArgLogin || argLow == protocol::ArgLogout) && argHigh == 0;
}

}  // namespace

bool IsSessionFrame(std::span<const uint8_t> bytes) {
    return bytes.size() > LoginCodeFrameBytes.last && IsSessionHeader(bytes[0], bytes[1], bytes[2]);
}

bool IsSessionPacket(std::span<const uint8_t> bytes) {
    const auto low7 = [&](std::size_t i) { return static_cast<uint8_t>(bytes[i] & ~PacketHigh); };
    return bytes.size() > LoginCodePacketBytes.last && bytes[0] == PacketStart && IsSessionHeader(low7(1), low7(2), low7(3));
}

}  // namespace kalto
