#pragma once
// A small pcapng writer: blocks are built in a buffer and reach the file on Flush, so writing a
// capture costs an exchange one write to the file and no waiting.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kalto {

// The capture file cannot be created.
class CaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PcapngWriter {
public:
    // Creates the file, or replaces it, or with append adds a new section at its end (pcapng
    // readers take a file of several sections), and writes the section header; throws
    // CaptureError.
    PcapngWriter(const std::string& path, std::string_view application, bool append = false);
    ~PcapngWriter();
    PcapngWriter(const PcapngWriter&) = delete;
    PcapngWriter& operator=(const PcapngWriter&) = delete;

    // Adds an interface description; its number is the order of the calls, from 0.
    uint32_t AddInterface(uint16_t linkType, std::string_view name, std::string_view description);
    // One packet: head and body are written one after the other as the packet's bytes.
    void AddPacket(uint32_t interface, int64_t microseconds, std::span<const uint8_t> head, std::span<const uint8_t> body,
                   std::string_view comment = {});
    // Hands the buffered blocks to the file. A failing file ends the capture quietly: the
    // exchanges it records go on unharmed; Failed() then tells.
    void Flush();
    // The same in two steps, so that the file may be written on another thread: the blocks
    // built so far appended to out (the buffer starts empty again), and blocks to the file.
    void MoveBlocksTo(std::vector<uint8_t>& out);
    void Write(std::span<const uint8_t> blocks);
    bool Failed() const { return failed; }

private:
    void Put16(uint16_t v);
    void Put32(uint32_t v);
    void PutBytes(std::span<const uint8_t> bytes);
    void PutOption(uint16_t code, std::span<const uint8_t> value);
    void PutOption(uint16_t code, std::string_view text);
    void Pad();
    // Starts a block (type and a length to be filled in) and ends it (both lengths written).
    std::size_t BeginBlock(uint32_t type);
    void EndBlock(std::size_t start);

    std::FILE* file = nullptr;
    std::vector<uint8_t> buffer;
    uint32_t interfaces = 0;
    std::atomic<bool> failed{false};
};

}  // namespace kalto
