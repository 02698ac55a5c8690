// The session's calls for sales, the live weight and raw frames.
#include <algorithm>
#include <cmath>

#include "codec/protocol_commands.hpp"
#include "codec/protocol_arguments.hpp"
#include "platform/decimal_separator.hpp"
#include "records/raw_frames.hpp"
#include "records/sale_upload.hpp"
#include "records/status_block.hpp"
#include "records/weight.hpp"
#include "tools/kalto/decimal_text.hpp"
#include "tools/kalto/record_output.hpp"
#include "tools/kalto/session.hpp"

namespace kalto::cli {
namespace {

// "20240315094100" (the library's day-count text) as "2024-03-15 09:41"; "" for day 0, the
// value of a time field that holds no real date and time.
std::string SaleTimeText(const std::string& digits) {
    if (digits.size() != 14 || digits == "18991230000000") return "";
    return digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2) + " " + digits.substr(8, 2) + ":" +
           digits.substr(10, 2);
}

Ordered SaleFromLibraryJson(const Ordered& lib, const Settings& settings) {
    const int priceDecimals = PriceDecimals(settings.position);
    const auto exact = [](double v, int decimals) {
        const double scale = std::pow(10.0, decimals);
        return ShortestNumber(std::round(v * scale) / scale);
    };
    const int32_t unit = lib.value("WeightUnit", int32_t{0});
    Ordered sale = Ordered::object();
    sale["LFCode"] = lib.value("LFCode", int64_t{0});
    sale["Name"] = lib.value("Name", std::string());
    sale["SaleTime"] = SaleTimeText(lib.value("SaleTime", std::string()));
    sale["Quantity"] = lib.value("Quantity", int64_t{0});
    sale["Weight"] = exact(lib.value("Weight", 0.0), (unit == 2 || unit == 3 || unit >= 9) ? 0 : ItemWeightDecimals(unit));
    sale["WeightUnit"] = unit;
    sale["UnitPrice"] = exact(lib.value("UnitPrice", 0.0), priceDecimals);
    sale["TotalPrice"] = exact(lib.value("TotalPrice", 0.0), priceDecimals);
    for (const char* key : {"Rebate", "Clerk", "UserID"}) sale[key] = lib.value(key, int64_t{0});
    sale["OnlineTime"] = SaleTimeText(lib.value("OnlineTime", std::string()));
    return sale;
}

constexpr std::size_t SaleCountOffset = 4;

}  // namespace

bool ScaleSession::PullSales(const RecordSink& each, int32_t& total) {
    total = 0;
    const int32_t r = UploadSaleJson(link, fromFile.settings, false, [&](std::string_view json, int32_t, int32_t all) {
        total = all;
        each(SaleFromLibraryJson(ParseLibraryJson(json), fromFile.settings));
    });
    if (r >= 0) total = r;
    return r >= 0;
}

std::optional<int32_t> ScaleSession::SaleCount() {
    std::vector<uint8_t> reply;
    if (!RawRequest(protocol::CmdMemory, protocol::ArgSaleCount, {}, reply) || reply.size() < SaleCountOffset + 4) return std::nullopt;
    // High byte first, unlike the frame's own numbers.
    uint32_t count = 0;
    for (std::size_t i = 0; i < 4; ++i) count = count << 8 | reply[SaleCountOffset + i];
    return static_cast<int32_t>(count);
}

bool ScaleSession::CloseSales() { return TransferCommandData(link, protocol::CmdSaleClosing, 0, nullptr, 0) == 0; }

std::optional<ScaleSession::WeightReading> ScaleSession::ReadWeight() {
    const auto noWeight = [&] { return CliError(Exit::Failed, "the status block of the scale at " + address + " carries no weight"); };
    if (!RequestStatusBlock(link)) {
        // The scale answered, but with no whole status block (no mark, or cut short).
        if (link.LastOutcome() == OutcomeData) throw noWeight();
        return std::nullopt;
    }
    const std::span<const uint8_t> block(link.Payload.data(), PayloadSize);
    const auto weight = WeightFromStatusBlock(block, RegionalDecimalSeparator());
    if (!weight) throw noWeight();
    WeightReading reading;
    reading.weight = *weight;
    // The field in reading order; blank while the scale settles.
    std::string text(block.begin() + WeightFieldOffset, block.begin() + WeightFieldOffset + WeightFieldSize);
    std::reverse(text.begin(), text.end());
    for (char& c : text) c = c == 0 ? ' ' : c;
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    reading.text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
    if (reading.text.size() > 1 && reading.text.back() == '-') reading.text = "-" + reading.text.substr(0, reading.text.size() - 1);
    reading.stable = !reading.text.empty();
    return reading;
}

bool ScaleSession::RawSend(uint8_t command, uint16_t argument, const std::vector<uint8_t>& payload) {
    return TransferCommandData(link, command, argument, payload.data(), static_cast<int32_t>(payload.size())) == 0;
}

bool ScaleSession::RawRequest(uint8_t command, uint16_t argument, const std::vector<uint8_t>& payload,
                              std::vector<uint8_t>& reply) {
    reply.assign(PayloadSize, 0);
    std::copy(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(std::min(payload.size(), reply.size())), reply.begin());
    return UploadData(link, command, argument, reply.data(), static_cast<int32_t>(reply.size())) == 0;
}

}  // namespace kalto::cli
