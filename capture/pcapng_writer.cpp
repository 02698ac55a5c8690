/*
 * Builds pcapng blocks in memory and passes them to a file opened for this writer alone. Each
 * block is opened, filled and closed in the buffer, so its length can be filled in once it is
 * known. Blocks then leave either through Flush, or through MoveBlocksTo and Write when another
 * thread does the writing. The section header goes out on construction, and an interface must be
 * added before the packets that name it.
 */
#include "capture/pcapng_writer.hpp"

#include <cstring>

#include "capture/pcapng_format.hpp"
#include "platform/files.hpp"

namespace kalto {
namespace {

constexpr std::size_t BufferReserve = 64 * 1024;
// All ones means that the section's length is not given, so readers go from block to block; the
// header never has to be rewritten.
constexpr uint64_t SectionLengthUnknown = ~uint64_t{0};

}  // namespace

PcapngWriter::PcapngWriter(const std::string& path, std::string_view application, bool append) {
    // One writer a file: a second one (another handle, another program) would interleave its
    // blocks with this one's and leave a file no reader can take.
    std::string why;
    file = OpenPlainFileForWrite(path, append ? FileWrite::Append : FileWrite::Replace, true, &why);
    if (!file) throw CaptureError("cannot create the capture file " + path + ": " + why);
    buffer.reserve(BufferReserve);
    const std::size_t start = BeginBlock(pcapng::BlockSectionHeader);
    Put32(pcapng::ByteOrderMagic);
    Put16(pcapng::VersionMajor);
    Put16(pcapng::VersionMinor);
    // A 64-bit number in little-endian order, so the low half goes first.
    Put32(static_cast<uint32_t>(SectionLengthUnknown));
    Put32(static_cast<uint32_t>(SectionLengthUnknown >> 32));
    PutOption(pcapng::SectionUserApplication, application);
    PutOption(pcapng::OptionEnd, std::span<const uint8_t>{});
    EndBlock(start);
    Flush();
}

PcapngWriter::~PcapngWriter() {
    // Blocks still in the buffer would be lost if the file were closed first.
    Flush();
    if (file) std::fclose(file);
}

uint32_t PcapngWriter::AddInterface(uint16_t linkType, std::string_view name, std::string_view description) {
    const std::size_t start = BeginBlock(pcapng::BlockInterface);
    Put16(linkType);
    Put16(0);
    Put32(pcapng::SnapLength);
    PutOption(pcapng::InterfaceName, name);
    PutOption(pcapng::InterfaceDescription, description);
    const uint8_t resolution = pcapng::MicrosecondResolution;
    PutOption(pcapng::InterfaceTimeResolution, std::span<const uint8_t>(&resolution, 1));
    PutOption(pcapng::OptionEnd, std::span<const uint8_t>{});
    EndBlock(start);
    // The count belongs to this writer and starts at 0, which suits appending too: interface
    // numbers start afresh in each section.
    return interfaces++;
}

void PcapngWriter::AddPacket(uint32_t interface, int64_t microseconds, std::span<const uint8_t> head,
                             std::span<const uint8_t> body, std::string_view comment) {
    const std::size_t start = BeginBlock(pcapng::BlockEnhancedPacket);
    const auto stamp = static_cast<uint64_t>(microseconds);
    const auto length = static_cast<uint32_t>(head.size() + body.size());
    Put32(interface);
    // The format wants the high half of the time stamp first, whatever the byte order, unlike the
    // section length.
    Put32(static_cast<uint32_t>(stamp >> 32));
    Put32(static_cast<uint32_t>(stamp));
    // The captured and the original length are equal because packets are stored whole. Neither
    // counts the padding.
    Put32(length);
    Put32(length);
    PutBytes(head);
    PutBytes(body);
    Pad();
    if (!comment.empty()) {
        PutOption(pcapng::OptionComment, comment);
        PutOption(pcapng::OptionEnd, std::span<const uint8_t>{});
    }
    EndBlock(start);
}

// The buffer is emptied even when the write fails, so a broken file does not make it grow.
void PcapngWriter::Flush() {
    Write(buffer);
    buffer.clear();
}

void PcapngWriter::MoveBlocksTo(std::vector<uint8_t>& out) {
    out.insert(out.end(), buffer.begin(), buffer.end());
    buffer.clear();
}

// Touches the file and the atomic flag but not the buffer, so blocks can be built meanwhile on
// another thread. After the first failure nothing more is written, and no block follows a torn
// one.
void PcapngWriter::Write(std::span<const uint8_t> blocks) {
    if (blocks.empty() || !file || failed) return;
    if (std::fwrite(blocks.data(), 1, blocks.size(), file) != blocks.size() || std::fflush(file) != 0) failed = true;
}

// Every number in host order (little-endian), as the byte-order magic says.
void PcapngWriter::Put16(uint16_t v) {
    buffer.push_back(static_cast<uint8_t>(v));
    buffer.push_back(static_cast<uint8_t>(v >> 8));
}

void PcapngWriter::Put32(uint32_t v) {
    Put16(static_cast<uint16_t>(v));
    Put16(static_cast<uint16_t>(v >> 16));
}

void PcapngWriter::PutBytes(std::span<const uint8_t> bytes) { buffer.insert(buffer.end(), bytes.begin(), bytes.end()); }

// Counts from the start of the buffer, which works because every block's length is a multiple of 4
// and so each block starts aligned. Five bytes get three zeros.
void PcapngWriter::Pad() {
    while (buffer.size() % 4 != 0) buffer.push_back(0);
}

void PcapngWriter::PutOption(uint16_t code, std::span<const uint8_t> value) {
    Put16(code);
    // The length is stored without padding and has 16 bits, so a value must stay below 65536
    // bytes.
    Put16(static_cast<uint16_t>(value.size()));
    PutBytes(value);
    Pad();
}

void PcapngWriter::PutOption(uint16_t code, std::string_view text) {
    PutOption(code, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The returned index is good until the buffer is emptied, so EndBlock must come before Flush or
// MoveBlocksTo.
std::size_t PcapngWriter::BeginBlock(uint32_t type) {
    const std::size_t start = buffer.size();
    Put32(type);
    Put32(0);
    return start;
}

void PcapngWriter::EndBlock(std::size_t start) {
    // The 4 counts the closing length itself. A 5-byte packet without comment takes 8 bytes of
    // type and length, 20 of fields and 8 of padded data, then 4 more: 40, written at both ends.
    const auto total = static_cast<uint32_t>(buffer.size() - start + 4);
    Put32(total);
    for (std::size_t i = 0; i < 4; ++i) buffer[start + 4 + i] = static_cast<uint8_t>(total >> (8 * i));
}

}  // namespace kalto
