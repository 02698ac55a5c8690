#include "records/plu_unpack.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "codec/bcd.hpp"
#include "codec/plu_wire_layout.hpp"
#include "codec/sign_magnitude.hpp"
#include "codec/text_fields.hpp"
#include "codec/units.hpp"

namespace kalto {
namespace {

using namespace pluwire;

// Name field divisions.
constexpr std::size_t SriLankaNameSize = 30;
constexpr std::size_t SriLankaCodeHeadOffset = 30;
constexpr std::size_t SriLankaCodeHeadSize = 5;
constexpr std::size_t RecomdaysNameSize = 34;
constexpr std::size_t RecomdaysHigh = 34;
constexpr std::size_t RecomdaysLow = 35;
constexpr int32_t RecomdaysBias = 160;
// The tare bytes with ice shown.
constexpr uint32_t IceTareMask = 0x3FFF;
constexpr int IceShift = 14;
constexpr uint32_t IceMask = 0x3FF;
constexpr long double IceDivisor = 10.0L;
constexpr int32_t UnknownUnitDivisor = 1;
constexpr int PackageTypeShift = 6;
constexpr int32_t PackageType4 = 4;
constexpr int QtyUnitShift = 4;

double Divide(int64_t steps, long double divisor) { return static_cast<double>(static_cast<long double>(steps) / divisor); }

void AssignText(std::string& to, std::span<const uint8_t> bytes) { to.assign(TextUpToZero(bytes)); }

// Every value of a PLU back to its default, its texts emptied in the storage they have.
void Reset(UploadedPlu& plu) {
    // Taken out first, because assigning a default UploadedPlu over the strings would give up
    // their storage. The reset matters for Ice, Recomdays and Message2, which Unpack sets only
    // under some settings, and for HotKey, which it never sets.
    std::string name = std::move(plu.Name);
    std::string code = std::move(plu.Code);
    plu = UploadedPlu{};
    plu.Name = std::move(name);
    plu.Code = std::move(code);
    plu.Name.clear();
    plu.Code.clear();
}

}  // namespace

bool HoldsPlu(std::span<const uint8_t> w) {
    if (w.size() < RecordSize || w[0] == EmptySlotMark || w[0] == 0) return false;
    // A name of spaces only is blank (its trailing spaces leave nothing).
    return std::any_of(w.begin(), w.begin() + NameSize, [](uint8_t b) { return b != TextFill; });
}

int32_t PluNumberOf(std::span<const uint8_t> w) { return Bcd3ToInt(w.subspan(NumberOffset, BcdSize(NumberDigits))); }

// A position of 2 gives the divisor 100, so 1234 price steps read as 12.34. A position changed
// after construction has no effect here, whereas the flags are read at each Unpack.
PluUnpacker::PluUnpacker(const Settings& s)
    : settings(s), priceDivisor(std::pow(10.0L, static_cast<long double>(s.position))) {}

bool PluUnpacker::Unpack(std::span<const uint8_t> w, UploadedPlu& plu) const {
    if (!HoldsPlu(w)) return false;
    std::array<uint8_t, NameSize> n{};
    std::copy_n(w.begin(), NameSize, n.begin());
    TrailingSpacesToZero(n);

    Reset(plu);
    const std::span<const uint8_t> name(n);
    const std::span<const uint8_t> code = w.subspan(CodeOffset, BcdSize(CodeDigits));
    if (settings.IsSriLanka()) {
        AssignText(plu.Name, name.first(SriLankaNameSize));
        std::array<uint8_t, SriLankaCodeHeadSize + BcdSize(CodeDigits)> codeText{};
        std::copy_n(name.subspan(SriLankaCodeHeadOffset).begin(), SriLankaCodeHeadSize, codeText.begin());
        std::copy(code.begin(), code.end(), codeText.begin() + SriLankaCodeHeadSize);
        AssignText(plu.Code, codeText);
    } else {
        if (settings.isShowRecomdays) {
            AssignText(plu.Name, name.first(RecomdaysNameSize));
            plu.Recomdays = (static_cast<int32_t>(n[RecomdaysHigh]) - RecomdaysBias) * 256 + n[RecomdaysLow];
        } else {
            AssignText(plu.Name, name);
        }
        plu.Code = BcdToDigits(code, CodeDigits);
    }

    plu.LFCode = PluNumberOf(w);
    plu.MultiLabel = w[MultiLabelOffset];
    plu.Rebate = static_cast<int8_t>(w[RebateOffset]);
    plu.Deptment = BcdToInt(w.subspan(DepartmentOffset, BcdSize(DepartmentDigits)), DepartmentDigits);
    plu.BarCode = w[BarCodeOffset] & BarCodeMask;
    plu.IsLock = (w[BarCodeOffset] & LockBit) != 0;
    plu.UnitPrice = Divide(BcdToInt(w.subspan(PriceOffset, BcdSize(PriceDigits)), PriceDigits), priceDivisor);
    plu.WeightUnit = w[UnitOffset] & UnitMask;
    plu.QtyUnit = w[UnitOffset] >> QtyUnitShift;
    plu.ShlefTime = ReadSignMagnitude16(w.subspan(ShelfTimeOffset, 2));
    if (settings.useMessage2) {
        plu.Message1 = w[MessageLowOffset];
        plu.Message2 = w[MessageHighOffset];
    } else {
        plu.Message1 = w[MessageLowOffset] + 256 * w[MessageHighOffset];
    }
    const long double divisor = UnitDivisorOr(plu.WeightUnit, UnknownUnitDivisor);
    plu.PackageWeight = Divide(BcdToInt(w.subspan(PackageWeightOffset, BcdSize(WeightDigits)), WeightDigits), divisor);
    const uint8_t package = w[PackageOffset];
    plu.PackageType = (package & PackageType4Bit) != 0 ? PackageType4 : package >> PackageTypeShift;
    plu.Tolerance = package & ToleranceMask;
    if (settings.isShowIce) {
        const uint32_t v = w[TareOffset] + 256u * w[TareOffset + 1] + 65536u * w[TareOffset + 2];
        plu.Tare = Divide(v & IceTareMask, divisor);
        plu.Ice = Divide((v >> IceShift) & IceMask, IceDivisor);
    } else {
        plu.Tare = Divide(BcdToInt(w.subspan(TareOffset, BcdSize(WeightDigits)), WeightDigits), divisor);
    }
    return true;
}

std::optional<UploadedPlu> UnpackPluWireRecord(std::span<const uint8_t> w, const Settings& settings) {
    UploadedPlu plu;
    // Works out the price divisor for this one record; a run of records is cheaper with one shared
    // PluUnpacker.
    if (!PluUnpacker(settings).Unpack(w, plu)) return std::nullopt;
    return plu;
}

void WritePluJson(const UploadedPlu& p, JsonWriter& json) {
    json.Begin();
    json.AddNumber("PackageWeight", p.PackageWeight);
    json.AddInteger("PackageType", p.PackageType);
    json.AddNumber("Ice", p.Ice);
    json.AddInteger("Message2", p.Message2);
    json.AddInteger("Message1", p.Message1);
    json.AddInteger("BarCode", p.BarCode);
    json.AddInteger("WeightUnit", p.WeightUnit);
    json.AddInteger("HotKey", p.HotKey);
    json.AddInteger("MultiLabel", p.MultiLabel);
    json.AddInteger("Tolerance", p.Tolerance);
    // Account and the reserved members have no counterpart in UploadedPlu and go out as 0.
    json.AddInteger("Account", 0);
    json.AddNumber("UnitPrice", p.UnitPrice);
    json.AddInteger("QtyUnit", p.QtyUnit);
    json.AddInteger("Reserved2", 0);
    json.AddInteger("Reserved1", 0);
    json.AddInteger("LFCode", p.LFCode);
    json.AddBool("IsLock", p.IsLock);
    json.AddInteger("Rebate", p.Rebate);
    json.AddInteger("Deptment", p.Deptment);
    json.AddNumber("Tare", p.Tare);
    json.AddText("Name", p.Name);
    json.AddText("Code", p.Code);
    json.AddInteger("Recomdays", p.Recomdays);
    json.AddInteger("ShlefTime", p.ShlefTime);
    json.AddInteger("Reserved", 0);
}

}  // namespace kalto
