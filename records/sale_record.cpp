#include "records/sale_record.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "codec/bcd.hpp"
#include "codec/day_count.hpp"
#include "codec/text_fields.hpp"
#include "codec/units.hpp"

namespace kalto {
namespace {

using namespace salewire;
constexpr int32_t UnitAboveTable = 4;  // what a unit nibble of 13 to 15 stands for
constexpr int32_t NoClerk = 15;
constexpr int32_t CenturyBase = 2000;

// 10^Position in extended precision, as the PLU upload divides: a 32-bit power would wrap from
// Position 10 on. A negative Position (whose integer power is 0) reads prices as whole steps.
long double PriceDivisor(const Settings& settings) {
    // Position 2 gives a divisor of 100, so 1234 steps become 12.34; position 0 gives 1.
    return settings.position < 0 ? 1.0L : std::pow(10.0L, static_cast<long double>(settings.position));
}

double ScalePrice(int64_t steps, long double divisor) {
    return static_cast<double>(static_cast<long double>(steps) / divisor);
}

SaleRecord UnpackSale(std::span<const uint8_t, SaleWireSize> w, long double priceDivisor) {
    SaleRecord r{};
    r.UserID = Bcd3ToInt(w.subspan(UserOffset, BcdSize(UserDigits)));
    r.LFCode = Bcd3ToInt(w.subspan(PluOffset, BcdSize(PluDigits)));
    r.UnitPrice = ScalePrice(BcdToInt(w.subspan(UnitPriceOffset, BcdSize(UnitPriceDigits)), UnitPriceDigits), priceDivisor);
    r.TotalPrice = ScalePrice(BcdToInt(w.subspan(TotalPriceOffset, BcdSize(TotalPriceDigits)), TotalPriceDigits),
                              priceDivisor);
    const int32_t unit = w[UnitClerkOffset] & UnitMask;
    const int32_t clerk = w[UnitClerkOffset] >> ClerkShift;
    r.WeightUnit = IsValidUnit(unit) ? unit : UnitAboveTable;
    r.Clerk = clerk == NoClerk ? 0 : clerk;
    r.Weight = SaleWeight(ReadWeightSteps(w), r.WeightUnit);
    r.SaleTime = SaleTimeToDayCount(w.subspan(SaleTimeOffset, TimeFieldSize));
    r.Rebate = w[RebateOffset];
    r.OnlineTime = SaleTimeToDayCount(w.subspan(OnlineTimeOffset, TimeFieldSize));
    r.Quantity = w[QuantityOffset];
    std::array<uint8_t, NameSize> name{};
    std::copy_n(w.begin() + NameOffset, NameSize, name.begin());
    TrailingSpacesToZero(name);
    std::memcpy(r.Name, name.data(), NameSize);  // Name[36] stays 0
    return r;
}

}  // namespace

double SaleTimeToDayCount(std::span<const uint8_t> field) {
    if (field.size() < 6) return 0.0;
    // The bytes 03 15 10 30 xx 24 (hex) stand for 15 March 2024, 10:30; byte 4 is skipped.
    return EncodeDayCount(CenturyBase + BcdByteToInt(field[5]), BcdByteToInt(field[0]), BcdByteToInt(field[1]),
                          BcdByteToInt(field[2]), BcdByteToInt(field[3]))
        .value_or(0.0);
}

double SaleWeight(int32_t raw, int32_t unit) {
    // Units 2 and 3 scale up: 25 steps are 250 in unit 2 and 2500 in unit 3. Units 9 to 12 are the
    // steps themselves, and the rest divide by the unit's divisor.
    switch (unit) {
        case 2: return raw * 10.0;
        case 3: return raw * 100.0;
        case 9:
        case 10:
        case 11:
        case 12: return raw;
        default: return raw / static_cast<double>(UnitDivisorOr(unit, 1));
    }
}

void UnpackSaleBlock(std::span<const uint8_t> payload, int32_t n, const Settings& settings, SaleRecord (&out)[2]) {
    out[0] = SaleRecord{};
    out[1] = SaleRecord{};
    const long double divisor = PriceDivisor(settings);
    const auto count = static_cast<std::size_t>(std::clamp(n, 0, SalesPerBlock));
    // Both bounds are needed: n may ask for more than has arrived. A payload of 255 bytes yields
    // one record even when n is 2, and the other stays zero.
    for (std::size_t k = 0; k < count && (k + 1) * SaleWireSize <= payload.size(); ++k) {
        out[k] = UnpackSale(payload.subspan(k * SaleWireSize).first<SaleWireSize>(), divisor);
    }
}

std::string_view SaleToJson(const SaleRecord& r, JsonWriter& writer) {
    writer.Begin();
    writer.AddFixed("Weight", r.Weight);
    writer.AddInteger("Quantity", r.Quantity);
    writer.AddInteger("WeightUnit", r.WeightUnit);
    writer.AddFixed("TotalPrice", r.TotalPrice);
    writer.AddFixed("UnitPrice", r.UnitPrice);
    writer.AddText("OnlineTime", FormatDayCount(r.OnlineTime));
    writer.AddInteger("LFCode", r.LFCode);
    writer.AddInteger("Rebate", r.Rebate);
    writer.AddText("SaleTime", FormatDayCount(r.SaleTime));
    writer.AddText("Name", TextUpToZero(std::span(reinterpret_cast<const uint8_t*>(r.Name), sizeof r.Name)));
    writer.AddInteger("UserID", r.UserID);
    writer.AddInteger("Clerk", r.Clerk);
    return writer.Finish();
}

}  // namespace kalto
