// The message upload fed arbitrary replies through a real link: the status block (capacity),
// the presence blocks, message records and long messages' continuation frames all come from
// the input, then every further reply is zeros. Also the capacity reader on its own.
#include <string>

#include "records/message_upload.hpp"
#include "support/fuzz_input.hpp"
#include "support/reply_scale.hpp"

namespace {

constexpr std::size_t MaxReplies = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kalto;
    static fuzz::ReplyScale scale;
    fuzz::FuzzInput input(data, size);
    const auto status = fuzz::Block(input.Take(PayloadSize));
    (void)MessageCapacityFromStatus(status);

    // Whole frames only: a presence exchange waits 5 s for an answer it can use.
    std::vector<fuzz::ReplyScale::Payload> replies{status};
    while (!input.Empty() && replies.size() < MaxReplies) replies.push_back(fuzz::Block(input.Take(PayloadSize)));
    scale.SetReplies(std::move(replies), fuzz::Block({}), -1);

    MessagePresenceTable presence;
    int32_t delivered = 0;
    int32_t lastNumber = 0;
    const int32_t r = UploadMessages(scale.Link(), presence, [&](const UploadedMessage& m) {
        // In index order, each once, the JSON zero-terminated where the writer ended it.
        if (m.number <= lastNumber || m.json == nullptr) __builtin_trap();
        lastNumber = m.number;
        ++delivered;
    });
    if (r != -1 && r != delivered) __builtin_trap();
    return 0;
}
