// The serial packet codec: arbitrary packets decoded (sum checked), and arbitrary frames
// encoded and decoded again, which must give the frame back with a good sum and a packet whose
// inner bytes all have bit 7 set.
#include <array>
#include <cstring>

#include "link/frame.hpp"
#include "link/packet.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kalto;
    std::array<uint8_t, PacketSize> packet{};
    std::memcpy(packet.data(), data, std::min(size, packet.size()));
    std::array<uint8_t, FrameSize> frame{};
    (void)DecodePacket(packet, frame);

    std::array<uint8_t, FrameSize> original{};
    std::memcpy(original.data(), data, std::min(size, original.size()));
    SealFrame(original);
    EncodePacket(original, packet);
    if (packet[0] != PacketStart || packet[300] != PacketEnd || packet[301] != PacketTail) __builtin_trap();
    for (std::size_t i = 1; i < 300; ++i) {
        if ((packet[i] & 0x80) == 0) __builtin_trap();
    }
    std::array<uint8_t, FrameSize> back{};
    if (DecodePacket(packet, back) || back != original) __builtin_trap();
    return 0;
}
