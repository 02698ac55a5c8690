// The PLU upload's decoders fed arbitrary replies: wire records and hotkey pages of any size
// and content on their own, and whole uploads through a real link whose scale answers the
// hotkey pages and PLU blocks with the input's bytes (datagrams of any length).
#include <string>

#include "records/hotkeys.hpp"
#include "records/plu_unpack.hpp"
#include "records/plu_upload.hpp"
#include "support/fuzz_input.hpp"
#include "support/fuzz_settings.hpp"
#include "support/reply_scale.hpp"

namespace {

constexpr std::size_t MaxBlocks = 12;  // hotkey pages and PLU blocks the scale serves per input
constexpr uint8_t EndMark = 0xFF;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kalto;
    static fuzz::ReplyScale scale;
    fuzz::FuzzInput input(data, size);
    const Settings settings = fuzz::SettingsFrom(input);
    const uint16_t datagramLength = input.Word() % 400;
    const auto page = static_cast<int32_t>(static_cast<int8_t>(input.Byte()));

    // The decoders on their own, each given exactly the input's bytes, so a read past them is caught.
    const std::vector<uint8_t> exact(input.Rest().begin(), input.Rest().end());
    JsonWriter json;
    if (auto plu = UnpackPluWireRecord(exact, settings)) {
        WritePluJson(*plu, json);
        (void)json.Finish();
    }
    HotkeyMap map;
    AddHotkeyPage(exact, page, map);
    for (const auto& e : map.Entries()) (void)map.Lookup(e.plu);

    // The upload: three hotkey pages, then PLU blocks, then the end mark.
    std::vector<fuzz::ReplyScale::Payload> replies;
    while (!input.Empty() && replies.size() < MaxBlocks) replies.push_back(fuzz::Block(input.Take(PayloadSize), EndMark));
    scale.SetReplies(std::move(replies), fuzz::Block({}, EndMark), datagramLength == 0 ? -1 : datagramLength);
    int32_t last = 0;
    const int32_t r = UploadPluData(scale.Link(), settings, [&](std::string_view text, int32_t number) {
        // Texts are zero-terminated where they end, and numbered upwards.
        if (text.data()[text.size()] != 0 || number <= last) __builtin_trap();
        last = number;
    });
    if (r > 0 && last > r) __builtin_trap();
    return 0;
}
