#pragma once
// A capture as text, one line per exchange: the request matched to its reply (per scale on UDP,
// per line on serial), with the time, the direction, the command, the result and the response
// time, and what the frames carried. Retries, unanswered requests, wrong sums and replies with
// no request waiting are said on their lines.
#include <cstdint>
#include <string>
#include <vector>

#include "capture/wire_records.hpp"

namespace kalto {

struct SummaryOptions {
    uint16_t scalePort = 5001;
    int decimals = 2;  // price decimals ([Decimal] Position)
};

struct CaptureSummary {
    std::vector<std::string> lines;
    int32_t requests = 0;
    int32_t unanswered = 0;
    int32_t retries = 0;
    int32_t wrongSums = 0;
};

CaptureSummary SummarizeCapture(const std::vector<CapturedPacket>& packets, const SummaryOptions& options);

}  // namespace kalto
