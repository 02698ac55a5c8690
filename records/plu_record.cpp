/*
 * Lays host records out as bytes at fixed offsets, with packed decimal for prices and weights.
 * PackPluCluster places four records one after another, PackPluRecord fills one, and the helpers
 * convert single fields. Values are fitted to their field and no function reports an error. The
 * settings decide how the message bytes are used, so the unpacking side needs the same
 * useMessage2.
 */
#include "records/plu_record.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "codec/bcd.hpp"
#include "codec/plu_wire_layout.hpp"
#include "codec/rounding.hpp"
#include "codec/sign_magnitude.hpp"
#include "codec/text_fields.hpp"
#include "codec/units.hpp"

namespace kalto {
namespace {

constexpr std::size_t RecomdaysMarkPosition = 34;
constexpr uint8_t RecomdaysMark = 0xFF;
constexpr int32_t PackageType4 = 4;
// Unit steps of a unit outside the table (see the header).
constexpr int32_t UnknownUnitDivisor = 1;

// The code's first digits, never reading past its zero or past the digits the field holds.
std::string_view CodeDigitsOf(const char* code) {
    if (code == nullptr) return {};
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(pluwire::CodeDigits) && code[n] != '\0') ++n;
    return {code, n};
}

void PackSteps(double hostValue, int32_t divisor, std::span<uint8_t> field) {
    // Rounded because the product can miss the whole step: 1.005 * 1000 comes out just under 1005,
    // and a plain cast would give 1004.
    IntToBcd(RoundSigned(static_cast<double>(divisor) * hostValue), pluwire::WeightDigits, field);
}

uint8_t PackageByte(int32_t packageType, int32_t tolerance) {
    const uint32_t type = static_cast<uint32_t>(packageType);
    // Types 0 to 3 sit in the top two bits, type 4 in bit 5: type 2 with tolerance 5 gives 128 + 5
    // = 133, type 4 gives 32 + 5 = 37.
    const uint32_t shifted = packageType < PackageType4 ? type * 64u : type * 8u;
    return static_cast<uint8_t>(shifted + static_cast<uint32_t>(tolerance));
}

}  // namespace

void PackPluName(const char* name, std::span<uint8_t> field) {
    if (name == nullptr || name[0] == '\0') {
        std::fill(field.begin(), field.end(), TextFill);
        return;
    }
    // Copies the full field and not just the text, because the mark and the day bytes lie behind
    // the terminator.
    std::memcpy(field.data(), name, pluwire::NameSize);
    const auto zero = std::find(field.begin(), field.end(), uint8_t{0});
    const std::size_t length = static_cast<std::size_t>(zero - field.begin());
    const std::size_t end = field[RecomdaysMarkPosition] == RecomdaysMark ? RecomdaysMarkPosition : pluwire::NameSize;
    // Overwrites the terminator and what followed it: "Milk" has length 4, so bytes 4 to 35 become
    // spaces. A name without a zero has length 36 and is left whole.
    for (std::size_t p = length; p < end; ++p) field[p] = TextFill;
}

void PackPluRecord(const PluRecord& r, const Settings& settings, std::span<uint8_t> wire) {
    using namespace pluwire;
    PackPluName(r.Name, wire.subspan(NameOffset, NameSize));
    IntToBcd(r.LFCode, NumberDigits, wire.subspan(NumberOffset, BcdSize(NumberDigits)));
    wire[MultiLabelOffset] = r.MultiLabel;
    wire[RebateOffset] = static_cast<uint8_t>(r.Rebate);
    IntToBcd(r.Deptment, DepartmentDigits, wire.subspan(DepartmentOffset, BcdSize(DepartmentDigits)));
    wire[BarCodeOffset] = static_cast<uint8_t>(r.BarCode & 0xFF);
    IntToBcd(r.UnitPrice, PriceDigits, wire.subspan(PriceOffset, BcdSize(PriceDigits)));
    wire[UnitOffset] = static_cast<uint8_t>(r.WeightUnit & 0xFF);
    WriteSignMagnitude16(r.ShlefTime, wire.subspan(ShelfTimeOffset, 2));
    wire[MessageLowOffset] = static_cast<uint8_t>(r.Message1 & 0xFF);
    // Without useMessage2 a Message1 of 300 goes out as 44 and 1; with it, only the low byte 44 is
    // sent.
    wire[MessageHighOffset] = settings.useMessage2 ? r.Message2 : static_cast<uint8_t>((r.Message1 >> 8) & 0xFF);
    const int32_t divisor = UnitDivisorOr(r.WeightUnit, UnknownUnitDivisor);
    PackSteps(r.PackageWeight, divisor, wire.subspan(PackageWeightOffset, BcdSize(WeightDigits)));
    wire[PackageOffset] = PackageByte(r.PackageType, r.Tolerance);
    PackSteps(r.Tare, divisor, wire.subspan(TareOffset, BcdSize(WeightDigits)));
    DigitsToBcd(CodeDigitsOf(r.Code), CodeDigits, wire.subspan(CodeOffset, BcdSize(CodeDigits)));
}

void PackPluCluster(const PluRecord* cluster, const Settings& settings, std::span<uint8_t> payload) {
    for (std::size_t i = 0; i < PluClusterSize; ++i) {
        PackPluRecord(cluster[i], settings, payload.subspan(i * pluwire::RecordSize, pluwire::RecordSize));
    }
}

}  // namespace kalto
