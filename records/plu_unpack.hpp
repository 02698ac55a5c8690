#pragma once
// One PLU wire record read back from the scale, and its JSON text.
//
// Our rule for a weight-unit nibble of 13 to 15, which has no divisor: "Tare" and
// "PackageWeight" are reported as the raw step counts (divisor 1), the same divisor the
// download uses for such a unit.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "codec/json_writer.hpp"
#include "codec/settings.hpp"

namespace kalto {

struct UploadedPlu {
    int32_t HotKey = 0;
    std::string Name;
    int32_t LFCode = 0;
    std::string Code;
    int32_t BarCode = 0;
    double UnitPrice = 0;
    int32_t WeightUnit = 0;
    int32_t Deptment = 0;
    double Tare = 0;
    int32_t ShlefTime = 0;
    int32_t PackageType = 0;
    double PackageWeight = 0;
    int32_t Tolerance = 0;
    int32_t Message1 = 0;
    int32_t Message2 = 0;
    int32_t MultiLabel = 0;
    int32_t Rebate = 0;
    bool IsLock = false;
    int32_t QtyUnit = 0;
    double Ice = 0;
    int32_t Recomdays = 0;
};

// Whether a 64-byte wire record holds a PLU that an upload delivers: its slot is not empty (byte
// 0 is not 0xFF) and its name field is not blank.
bool HoldsPlu(std::span<const uint8_t> wire);
// The PLU number of a wire record (0 to 999999).
int32_t PluNumberOf(std::span<const uint8_t> wire);

// The values of one 64-byte wire record; nothing for an empty slot (byte 0 is 0xFF) or one
// whose name field is blank. HotKey is left 0 for the caller to look up.
std::optional<UploadedPlu> UnpackPluWireRecord(std::span<const uint8_t> wire, const Settings& settings);

// The same for a whole upload: the settings' price divisor worked out once, and each record
// unpacked into one UploadedPlu whose texts keep their storage (no allocation per record once
// they have grown to the longest name). The settings must outlive the unpacker.
class PluUnpacker {
public:
    explicit PluUnpacker(const Settings& settings);
    // False, `plu` untouched, for an empty or blank slot; otherwise every value of `plu` set.
    bool Unpack(std::span<const uint8_t> wire, UploadedPlu& plu) const;

private:
    const Settings& settings;
    long double priceDivisor;
};

// The JSON object of one PLU, members in the order hosts expect.
void WritePluJson(const UploadedPlu& plu, JsonWriter& writer);

}  // namespace kalto
