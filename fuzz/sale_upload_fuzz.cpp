// The sales upload fed arbitrary replies through a real link: a count the input gives (any
// 32-bit value), then sale blocks of any content and datagrams of any length, after which the
// scale falls silent. Also the block decoder and the JSON writer on their own, on exactly the
// input's bytes.
#include <array>
#include <string>

#include "records/sale_record.hpp"
#include "records/sale_upload.hpp"
#include "support/fuzz_input.hpp"
#include "support/fuzz_settings.hpp"
#include "support/reply_scale.hpp"

namespace {

constexpr std::size_t MaxBlocks = 12;
constexpr std::size_t CountOffset = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kalto;
    static fuzz::ReplyScale scale;
    fuzz::FuzzInput input(data, size);
    const Settings settings = fuzz::SettingsFrom(input);
    const uint8_t mode = input.Byte();
    const uint16_t datagramLength = input.Word() % 400;
    std::array<uint8_t, 4> count{};
    for (uint8_t& b : count) b = input.Byte();

    // The decoder on its own needs a whole block; give it one built from the input.
    SaleRecord records[2];
    const auto block = fuzz::Block(input.Rest());
    UnpackSaleBlock(block, 1 + (mode & 1), settings, records);
    JsonWriter writer(ZeroChar::Escaped);
    (void)SaleToJson(records[0], writer);
    (void)SaleTimeToDayCount(input.Take(6));

    std::vector<fuzz::ReplyScale::Payload> replies;
    auto countReply = fuzz::Block({});
    std::copy(count.begin(), count.end(), countReply.begin() + CountOffset);
    replies.push_back(countReply);
    while (!input.Empty() && replies.size() < MaxBlocks) replies.push_back(fuzz::Block(input.Take(PayloadSize)));
    scale.SetRepliesThenSilence(std::move(replies), datagramLength == 0 ? -1 : datagramLength);

    const bool closing = (mode & 2) != 0;
    int32_t delivered = 0;
    int32_t r = 0;
    if ((mode & 4) != 0) {
        r = UploadSaleJson(scale.Link(), settings, closing, [&](std::string_view json, int32_t number, int32_t) {
            if (json.data()[json.size()] != 0 || number != delivered + 1) __builtin_trap();
            ++delivered;
        });
    } else {
        r = UploadSaleBlocks(scale.Link(), settings, closing,
                             [&](const SaleRecord(&)[2], int32_t n, int32_t blockNumber, int32_t) {
                                 if (n < 1 || n > 2 || blockNumber <= 0) __builtin_trap();
                                 delivered += n;
                             });
    }
    // A result that is no failure is the count of records, every one of them delivered.
    if (r != -1 && r != delivered) __builtin_trap();
    return 0;
}
