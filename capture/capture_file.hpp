#pragma once
// A capture of what one link (or one simulated scale) sends and receives, as a pcapng file that
// Wireshark and tools/wireshark/kaltodrv.lua read (layout: capture/pcapng_format.hpp). Set it as
// the link's wire observer. Units are built in a buffer; at the end of every exchange they are
// ready for the file, and either written there at once or, by default, handed to a thread of the
// capture's own that writes them within GatherMs, so a slow disk never holds an exchange up. One
// capture may serve several links or threads at once.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "capture/pcapng_writer.hpp"
#include "capture/serial_units.hpp"
#include "link/wire_observer.hpp"

namespace kalto {

struct CaptureOptions {
    bool append = false;     // add a section to an existing file instead of replacing it
    bool background = true;  // false: the exchange's own thread writes the file at its end
};

class CaptureFile : public WireObserver {
public:
    static constexpr int GatherMs = 20;

    // Creates (replaces) the file, or adds a section to it; throws CaptureError when it cannot.
    // side names the writer ("kaltodrv", "kalto-sim") in the section's header.
    CaptureFile(const std::string& path, std::string_view side, CaptureOptions options = {});
    ~CaptureFile() override;

    void Observe(const WireUnit& unit) override;
    void ExchangeEnded() override;
    // Writes everything observed so far to the file, now.
    void Flush();
    // Units written so far, and whether the file failed since (writing then stops).
    uint64_t Units();
    bool Failed();

private:
    void WriteDatagram(const WireUnit& unit, int64_t microseconds);
    void WriteSerial(WireDirection direction, int32_t lineSpeed, const SerialUnit& unit);
    uint32_t HostAddress(const WireUnit& unit);
    uint32_t Interface(WireChannel channel);
    void Serve();
    // Takes what is ready and writes it; the file's lock keeps the pieces in order.
    void WriteReady(bool takeBuilding);

    CaptureOptions options;
    std::mutex mutex;      // everything below but the file
    std::mutex fileMutex;  // the file and writing; taken before mutex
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
    std::vector<uint8_t> ready;    // blocks of ended exchanges, not yet in the file
    std::vector<uint8_t> writing;  // under fileMutex
    std::condition_variable wake;
    bool armed = false;
    bool stopping = false;
    std::thread background;
};

}  // namespace kalto
