// Host PLU records with any values (NaN, infinities and huge reals included) packed into wire
// records, read back, and written as text lines. Name and code sit in heap buffers of exactly
// the size a host must provide, so a read past them is caught.
#include <array>
#include <cstring>
#include <memory>

#include "records/plu_record.hpp"
#include "records/plu_text.hpp"
#include "records/plu_unpack.hpp"
#include "support/fuzz_input.hpp"
#include "support/fuzz_settings.hpp"

namespace {

constexpr std::size_t NameBufferSize = 36;

int32_t Int32(kalto::fuzz::FuzzInput& in) { return static_cast<int32_t>(in.Word() | (in.Word() << 16)); }

double Real(kalto::fuzz::FuzzInput& in) {
    const auto bytes = in.Take(sizeof(double));
    double v = 0;
    std::memcpy(&v, bytes.data(), bytes.size());
    return v;
}

// A zero-terminated copy of up to `limit` bytes, in a buffer of exactly `size` bytes.
std::unique_ptr<char[]> Text(kalto::fuzz::FuzzInput& in, std::size_t size) {
    auto buffer = std::make_unique<char[]>(size);
    const auto bytes = in.Take(size - 1);
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kalto;
    fuzz::FuzzInput input(data, size);
    const Settings settings = fuzz::SettingsFrom(input);
    const char separator = (input.Byte() & 1) ? ',' : '.';

    // A name buffer holds 36 bytes; it need not hold a zero.
    auto name = std::make_unique<char[]>(NameBufferSize);
    const auto nameBytes = input.Take(NameBufferSize);
    std::memcpy(name.get(), nameBytes.data(), nameBytes.size());
    auto code = Text(input, 1 + input.Byte() % 24);

    PluRecord r{};
    r.Name = name.get();
    r.Code = code.get();
    r.LFCode = Int32(input);
    r.BarCode = Int32(input);
    r.UnitPrice = Int32(input);
    r.WeightUnit = Int32(input);
    r.Deptment = Int32(input);
    r.Tare = Real(input);
    r.ShlefTime = Int32(input);
    r.PackageType = Int32(input);
    r.PackageWeight = Real(input);
    r.Tolerance = Int32(input);
    r.Message1 = Int32(input);
    r.Message2 = input.Byte();
    r.MultiLabel = input.Byte();
    r.Rebate = static_cast<int8_t>(input.Byte());
    r.Account = Int32(input);

    std::array<PluRecord, PluClusterSize> cluster{};
    cluster.fill(r);
    cluster[1].Name = nullptr;
    cluster[2].Code = nullptr;
    std::array<uint8_t, PluClusterSize * 64> payload{};
    PackPluCluster(cluster.data(), settings, payload);
    JsonWriter json;
    for (std::size_t slot = 0; slot < PluClusterSize; ++slot) {
        if (auto plu = UnpackPluWireRecord(std::span<const uint8_t>(payload).subspan(slot * 64, 64), settings)) {
            WritePluJson(*plu, json);
            (void)json.Finish();
        }
    }

    // The text line reads the name as a zero-terminated text.
    name[NameBufferSize - 1] = '\0';
    (void)FormatPluLine(r, separator);
    return 0;
}
