#pragma once
// Reads the packets of a pcapng file (every section, either byte order), for the text summary.
// Blocks other than section headers, interface descriptions and packets are skipped.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kalto {

struct CapturedPacket {
    uint16_t linkType = 0;
    int64_t microseconds = 0;  // since 1970, UTC
    std::vector<uint8_t> bytes;
};

// Throws CaptureError (capture/pcapng_writer.hpp) naming the file and what is wrong with it.
std::vector<CapturedPacket> ReadPcapng(const std::string& path);
// The same for the file's bytes; name is what the error calls them.
std::vector<CapturedPacket> ReadPcapngBytes(std::span<const uint8_t> bytes, const std::string& name);

}  // namespace kalto
