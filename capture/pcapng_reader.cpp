/*
 * Walks a pcapng file block by block and collects its packets with their time stamps turned into
 * microseconds. A section header sets the byte order and empties the interface list, interface
 * blocks fill that list, and packet blocks look up their link type and clock rate in it, so the
 * order of the blocks matters. Numbers are read through U16 and U32, which follow the section's
 * byte order but do not check the range; each caller tests the size first. Damage found on the way
 * throws, and no packets are returned.
 */
#include "capture/pcapng_reader.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <span>

#include "capture/pcapng_format.hpp"
#include "capture/pcapng_writer.hpp"

namespace kalto {
namespace {

constexpr uint32_t BlockSimplePacket = 0x00000003;
// The byte-order magic of a big-endian file when it is read low byte first.
constexpr uint32_t ByteOrderSwapped = 0x4D3C2B1A;
constexpr std::size_t BlockFraming = 12;  // type, length, trailing length
// Link type (2 bytes), a reserved field (2) and the snap length (4); the options follow.
constexpr std::size_t InterfaceFixed = 8;
// Five 4-byte fields: interface, high and low half of the stamp, captured length and original
// length.
constexpr std::size_t EnhancedFixed = 20;
constexpr std::size_t SimpleFixed = 4;
// With this bit set in the resolution byte the rest is a power of two, otherwise a power of ten.
constexpr uint8_t PowerOfTwoResolution = 0x80;
// Microseconds since 1970 up to this second still fit a signed 64-bit count.
constexpr uint64_t LatestSecond = 9000000000000;

struct Interface {
    uint16_t linkType = 0;
    // Ticks per second of its time stamps (microseconds unless the block says otherwise).
    uint64_t ticksPerSecond = 1000000;
};

// Keeps a view of the file and not a copy, so the bytes must outlive the reader.
class Reader {
public:
    Reader(std::span<const uint8_t> file, std::string path) : bytes(file), name(std::move(path)) {}

    std::vector<CapturedPacket> Packets() {
        std::vector<CapturedPacket> packets;
        while (at < bytes.size()) {
            // Twelve bytes are the smallest block, so the type and length can be read after this
            // test.
            if (bytes.size() - at < BlockFraming) Fail("a block is cut short at the end");
            const uint32_t type = U32(at);
            // This must run before the length is read, since a new section may change the byte
            // order. The type itself, 0A0D0D0A, reads the same in both orders.
            if (type == pcapng::BlockSectionHeader) StartSection();
            if (!inSection) Fail("it does not begin with a pcapng section header");
            const uint32_t length = U32(at + 4);
            // A length under 12 would make the subtraction below wrap around, and a length of 0
            // would keep the loop on the same block for ever.
            if (length < BlockFraming || length % 4 != 0 || length > bytes.size() - at) Fail("a block length is wrong");
            // The body leaves out the type and length in front and the repeated length behind: a
            // block of 32 bytes has a body of 20.
            const std::span<const uint8_t> body = bytes.subspan(at + 8, length - BlockFraming);
            if (type == pcapng::BlockInterface) AddInterface(body);
            if (type == pcapng::BlockEnhancedPacket) packets.push_back(Enhanced(body));
            if (type == BlockSimplePacket) packets.push_back(Simple(body));
            at += length;
        }
        return packets;
    }

private:
    [[noreturn]] void Fail(const std::string& why) const {
        throw CaptureError(name + " is not a capture that can be read: " + why);
    }

    uint32_t U32(std::size_t offset) const {
        uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const uint32_t b = bytes[offset + i];
            v |= bigEndian ? b << (8 * (3 - i)) : b << (8 * i);
        }
        return v;
    }
    uint16_t U16(std::size_t offset) const {
        return static_cast<uint16_t>(bigEndian ? (bytes[offset] << 8) | bytes[offset + 1]
                                               : bytes[offset] | (bytes[offset + 1] << 8));
    }
    // Turns a part of the file back into its position, so that U16 and U32 can read it. The part
    // must be a view into bytes.
    std::size_t Offset(std::span<const uint8_t> part) const { return static_cast<std::size_t>(part.data() - bytes.data()); }

    void StartSection() {
        if (bytes.size() - at < BlockFraming + 4) Fail("the section header is cut short");
        // The mark is read low byte first whatever the section before used; its value then tells
        // the order of this one.
        bigEndian = false;
        const uint32_t magic = U32(at + 8);
        if (magic == ByteOrderSwapped) {
            bigEndian = true;
        } else if (magic != pcapng::ByteOrderMagic) {
            Fail("the section header's byte-order mark is wrong");
        }
        inSection = true;
        // Interface numbers start again at 0 in each section.
        interfaces.clear();
    }

    void AddInterface(std::span<const uint8_t> body) {
        if (body.size() < InterfaceFixed) Fail("an interface block is cut short");
        Interface i;
        i.linkType = U16(Offset(body));
        // Options: code, length, value padded to 4 bytes.
        std::size_t o = InterfaceFixed;
        while (o + 4 <= body.size()) {
            const uint16_t code = U16(Offset(body) + o);
            const uint16_t size = U16(Offset(body) + o + 2);
            // An option that runs past the block ends the list without an error, and the values
            // read so far stand.
            if (code == pcapng::OptionEnd || o + 4 + size > body.size()) break;
            if (code == pcapng::InterfaceTimeResolution && size >= 1) i.ticksPerSecond = Resolution(body[o + 4]);
            // The stored size does not count the padding: a value of 1 byte takes 4 + 4 bytes.
            o += 4 + (size + 3u) / 4 * 4;
        }
        interfaces.push_back(i);
    }

    // A byte of 6 gives 10^6 ticks per second, and 0x8A gives 2^10 = 1024.
    uint64_t Resolution(uint8_t r) const {
        const uint8_t exponent = r & ~PowerOfTwoResolution;
        // 10^19 is the largest power of ten that fits in 64 unsigned bits.
        if (exponent > 19) Fail("an interface's time resolution is out of range");
        uint64_t ticks = 1;
        for (uint8_t k = 0; k < exponent; ++k) ticks *= (r & PowerOfTwoResolution) ? 2 : 10;
        return ticks;
    }

    const Interface& InterfaceOf(uint32_t id) const {
        if (id >= interfaces.size()) Fail("a packet names an interface that was not described");
        return interfaces[id];
    }

    CapturedPacket Enhanced(std::span<const uint8_t> body) {
        if (body.size() < EnhancedFixed) Fail("a packet block is cut short");
        const std::size_t o = Offset(body);
        const Interface& i = InterfaceOf(U32(o));
        // The high half comes first in either byte order.
        const uint64_t ticks = (static_cast<uint64_t>(U32(o + 4)) << 32) | U32(o + 8);
        const uint32_t captured = U32(o + 12);
        if (captured > body.size() - EnhancedFixed) Fail("a packet is longer than its block");
        CapturedPacket p;
        p.linkType = i.linkType;
        // A stamp beyond any clock (a damaged file) is held at the latest one we can count.
        const uint64_t seconds = std::min(ticks / i.ticksPerSecond, LatestSecond);
        // Whole seconds and the rest are converted apart. At 10^9 ticks per second, 1500000000
        // ticks are 1 second and 500000000 ticks, which makes 1500000 microseconds.
        p.microseconds = static_cast<int64_t>(seconds * 1000000 + ticks % i.ticksPerSecond * 1000000 / i.ticksPerSecond);
        p.bytes.assign(body.begin() + EnhancedFixed, body.begin() + EnhancedFixed + captured);
        return p;
    }

    // A simple packet block has no time stamp and no interface number: the time stays 0 and the
    // section's first interface applies. The block gives only the original length, so the copy is
    // limited to the bytes that are there.
    CapturedPacket Simple(std::span<const uint8_t> body) {
        if (body.size() < SimpleFixed) Fail("a packet block is cut short");
        const Interface& i = InterfaceOf(0);
        const uint32_t original = U32(Offset(body));
        CapturedPacket p;
        p.linkType = i.linkType;
        const std::size_t n = std::min<std::size_t>(original, body.size() - SimpleFixed);
        p.bytes.assign(body.begin() + SimpleFixed, body.begin() + SimpleFixed + n);
        return p;
    }

    std::span<const uint8_t> bytes;
    std::string name;
    std::size_t at = 0;
    bool bigEndian = false;
    bool inSection = false;
    std::vector<Interface> interfaces;
};

}  // namespace

std::vector<CapturedPacket> ReadPcapng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CaptureError("cannot read the capture file " + path);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReadPcapngBytes(file, path);
}

std::vector<CapturedPacket> ReadPcapngBytes(std::span<const uint8_t> bytes, const std::string& name) {
    // Without this test an empty file would pass as a capture with no packets.
    if (bytes.empty()) throw CaptureError(name + " is empty");
    return Reader(bytes, name).Packets();
}

}  // namespace kalto
