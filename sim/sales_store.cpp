/*
 * Turns sales into fixed-size wire records and answers a host's requests for them. A sale arrives
 * as a SimSale, from a JSON file or straight from a caller, and is encoded when the store adds it,
 * so the handlers only copy finished bytes. The handlers work on the store inside the ScaleSim
 * they are given, while its Answer holds the mutex. A closing empties the records, so the count
 * and the blocks have to be read before it.
 */
#include "sim/sales_store.hpp"

#include <algorithm>

#include "codec/bcd.hpp"
#include "codec/json_reader.hpp"
#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "codec/rounding.hpp"
#include "codec/text_fields.hpp"
#include "codec/units.hpp"
#include "sim/file_text.hpp"
#include "sim/scale_sim.hpp"

namespace kalto::sim {
namespace {
constexpr int32_t PriceSteps = 100;  // the demo file's prices have two decimals

// Tens go into the high four bits and units into the low four: 37 gives 0x37. The clamp keeps both
// halves decimal digits, so 120 becomes 0x99 and -5 becomes 0x00.
uint8_t Packed(int32_t value) {
    value = std::clamp(value, 0, 99);
    return static_cast<uint8_t>((value / 10) << 4 | value % 10);
}

// month, day, hour, minute, second (0), year within the century
void PutTime(std::span<uint8_t> out, const std::array<int32_t, 5>& t) {
    // The default time, 2024-01-01 12:00, goes out as the bytes 01 01 12 00 00 24.
    const int32_t fields[salewire::TimeFieldSize] = {t[1], t[2], t[3], t[4], 0, t[0] % 100};
    for (std::size_t i = 0; i < salewire::TimeFieldSize; ++i) out[i] = Packed(fields[i]);
}

// "YYYYMMDDHHMMSS" into year, month, day, hour, minute; a shorter text leaves the defaults.
std::array<int32_t, 5> ReadTime(const std::string& text, std::array<int32_t, 5> fallback) {
    // The length test has to come first, as it keeps begin() + 12 inside the text. The digit test
    // keeps std::stoi from throwing on other characters. Only digits are checked, not calendar
    // ranges, and seconds are ignored: "20240315093000" gives 2024, 3, 15, 9, 30.
    if (text.size() < 12 || !std::all_of(text.begin(), text.begin() + 12, [](char c) { return c >= '0' && c <= '9'; })) {
        return fallback;
    }
    auto num = [&](std::size_t at, std::size_t n) { return std::stoi(text.substr(at, n)); };
    return {num(0, 4), num(4, 2), num(6, 2), num(8, 2), num(10, 2)};
}

// The stored steps of a weight shown in unit u (the inverse of the driver's reading).
int32_t WeightSteps(double weight, int32_t unit) {
    // The unit decides how a shown weight becomes whole steps: 500 is 50 steps in unit 2, 5 in
    // unit 3 and 500 in unit 9.
    switch (unit) {
        case 2: return RoundSigned(weight / 10.0);
        case 3: return RoundSigned(weight / 100.0);
        case 9:
        case 10:
        case 11:
        case 12: return RoundSigned(weight);
        default: return RoundSigned(weight * UnitDivisorOr(unit, 1));
    }
}

}  // namespace

SaleWire EncodeSale(const SimSale& s) {
    using namespace salewire;
    // Zeroed first, so bytes that no field covers go out as zero.
    SaleWire w{};
    const auto put = [&w](int32_t value, std::size_t offset, int digits) {
        IntToBcd(value, digits, std::span(w).subspan(offset, BcdSize(digits)));
    };
    put(s.userId, UserOffset, UserDigits);
    put(s.pluCode, PluOffset, PluDigits);
    put(s.unitPriceSteps, UnitPriceOffset, UnitPriceDigits);
    put(s.totalPriceSteps, TotalPriceOffset, TotalPriceDigits);
    // Both values share one byte, so each is masked before they are joined.
    w[UnitClerkOffset] = static_cast<uint8_t>((s.clerk & UnitMask) << ClerkShift | (s.weightUnit & UnitMask));
    // Two bytes hold at most 65535. Without the clamp 70000 would wrap to 4464; with it the record
    // says 65535. The high byte goes first: 1000 is stored as 03 E8.
    const int32_t weight = std::clamp(s.weightSteps, 0, 65535);
    w[WeightOffset] = static_cast<uint8_t>(weight >> 8);
    w[WeightOffset + 1] = static_cast<uint8_t>(weight & 0xFF);
    PutTime(std::span(w).subspan(SaleTimeOffset, TimeFieldSize), s.saleTime);
    w[RebateOffset] = static_cast<uint8_t>(s.rebate);
    PutTime(std::span(w).subspan(OnlineTimeOffset, TimeFieldSize), s.onlineTime);
    w[QuantityOffset] = static_cast<uint8_t>(s.quantity);
    WriteSpaceFilled(std::span(w).subspan(NameOffset, NameSize), s.name);
    return w;
}

bool LoadSalesJson(SalesStore& store, const std::string& path, std::string& error) {
    const auto text = ReadFileAsScaleText(path, error);
    if (!text) return false;
    JsonObjectArray sales;
    // The whole text is parsed before the first Add, which is what leaves the store untouched on
    // failure.
    if (sales.Parse(*text) != JsonReadStatus::Ok) {
        error = path + " is no JSON array of sale objects";
        return false;
    }
    for (std::size_t i = 0; i < sales.Size(); ++i) {
        const JsonObject o = sales.Element(i);
        SimSale s;
        s.userId = static_cast<int32_t>(o.GetInteger("UserID"));
        s.pluCode = static_cast<int32_t>(o.GetInteger("LFCode"));
        // Rounding matters here: a product such as 12.34 * 100 may fall just short of 1234 in
        // binary floating point, and a plain cast would then lose a step.
        s.unitPriceSteps = RoundSigned(o.GetNumber("UnitPrice") * PriceSteps);
        s.totalPriceSteps = RoundSigned(o.GetNumber("TotalPrice") * PriceSteps);
        // An absent key keeps the default unit of 4. The unit has to be settled before the next
        // line, which converts the weight by it.
        if (o.Has("WeightUnit")) s.weightUnit = static_cast<int32_t>(o.GetInteger("WeightUnit"));
        s.weightSteps = WeightSteps(o.GetNumber("Weight"), s.weightUnit);
        s.clerk = static_cast<int32_t>(o.GetInteger("Clerk"));
        s.rebate = static_cast<int32_t>(o.GetInteger("Rebate"));
        if (o.Has("Quantity")) s.quantity = static_cast<int32_t>(o.GetInteger("Quantity"));
        s.name = o.GetText("Name");
        s.saleTime = ReadTime(o.GetText("SaleTime"), s.saleTime);
        // Falls back to the sale time just read, not to the fixed default, so it has to follow the
        // line above.
        s.onlineTime = ReadTime(o.GetText("OnlineTime"), s.saleTime);
        store.Add(s);
    }
    return true;
}

void RegisterSalesHandlers(Dispatcher& d) {
    d.On(protocol::CmdMemory, protocol::ArgSaleCount, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        const SalesStore& sales = s.memory.sales;
        // A set reportedCount wins even when it is 0; only an unset one gives way to the real
        // number of records.
        const auto count = static_cast<uint32_t>(sales.reportedCount.value_or(static_cast<int32_t>(sales.records.size())));
        std::array<uint8_t, PayloadSize> p{};
        salewire::PutCount(p, count);
        return Reply::WithPayload(r, p);
    });
    d.On(protocol::CmdSaleBlock, AnyArgument, [](ScaleSim& s, const Request& r) -> std::optional<Reply> {
        const auto& records = s.memory.sales.records;
        constexpr auto perBlock = static_cast<std::size_t>(salewire::RecordsPerBlock);
        // The argument is a block index, not a record index: with two records a block, block 3
        // starts at record 6.
        const std::size_t first = static_cast<std::size_t>(r.argument) * perBlock;
        // Blocks beyond what the scale holds answer zeros when a test reports more than it holds.
        if (first >= records.size() && !s.memory.sales.reportedCount) return Reply::Refusal();
        std::array<uint8_t, PayloadSize> p{};
        // Stops at the end of the store, so a last block may be half full: of five records, block
        // 2 carries record 4 and zeros after it.
        for (std::size_t k = 0; k < perBlock && first + k < records.size(); ++k) {
            std::copy(records[first + k].begin(), records[first + k].end(), p.begin() + salewire::RecordSize * k);
        }
        return Reply::WithPayload(r, p);
    });
    d.On(protocol::CmdSaleClosing, AnyArgument, [](ScaleSim& s, const Request&) -> std::optional<Reply> {
        // The ledger is left alone on purpose, as it outlives closings. Dropping reportedCount too
        // makes the next count report the real, now empty, store.
        s.memory.sales.records.clear();
        s.memory.sales.reportedCount.reset();
        ++s.memory.sales.closings;
        return Reply::Acknowledge();
    });
}

}  // namespace kalto::sim
