#pragma once
// A capture of what one link (or one simulated scale) sends and receives, as a pcapng file that
// Wireshark and tools/wireshark/kaltodrv.lua read (layout: capture/pcapng_format.hpp). Set it as
// the link's wire observer. Units are buffered and written at the end of every exchange; one
// capture may serve several links or threads at once.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "capture/pcapng_writer.hpp"
#include "capture/serial_units.hpp"
#include "link/wire_observer.hpp"

namespace kalto {

class CaptureFile : public WireObserver {
public:
    // Creates (replaces) the file, or with append adds a section to it; throws CaptureError when
    // it cannot. side names the writer ("kaltodrv", "kalto-sim") in the section's header.
    CaptureFile(const std::string& path, std::string_view side, bool append = false);
    ~CaptureFile() override;

    void Observe(const WireUnit& unit) override;
    void ExchangeEnded() override;
    // Writes everything buffered now.
    void Flush();
    // Units written so far, and whether the file failed since (writing then stops).
    uint64_t Units();
    bool Failed();

private:
    void WriteDatagram(const WireUnit& unit, int64_t microseconds);
    void WriteSerial(WireDirection direction, int32_t lineSpeed, const SerialUnit& unit);
    uint32_t HostAddress(const WireUnit& unit);
    uint32_t Interface(WireChannel channel);

    std::mutex mutex;
    PcapngWriter writer;
    std::optional<uint32_t> udpInterface;
    std::optional<uint32_t> serialInterface;
    // One assembler per direction of the line, with the speed its unit crossed at.
    SerialUnits toScale;
    SerialUnits fromScale;
    int32_t toScaleSpeed = 0;
    int32_t fromScaleSpeed = 0;
    std::map<uint32_t, uint32_t> sourceAddresses;
    uint16_t ipIdentification = 0;
    uint64_t units = 0;
    std::vector<uint8_t> scratch;
};

}  // namespace kalto
