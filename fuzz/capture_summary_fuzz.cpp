// Captures are files from the field: any bytes read as a pcapng file either give packets or a
// CaptureError, and the summary of whatever packets they give never fails.
#include "capture/exchange_summary.hpp"
#include "capture/pcapng_reader.hpp"
#include "capture/pcapng_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kalto;
    std::vector<CapturedPacket> packets;
    try {
        packets = ReadPcapngBytes(std::span<const uint8_t>(data, size), "input");
    } catch (const CaptureError&) {
        return 0;
    }
    const CaptureSummary summary = SummarizeCapture(packets, SummaryOptions{});
    if (summary.unanswered > summary.requests) __builtin_trap();
    return 0;
}
