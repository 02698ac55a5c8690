// The live weight decoder: status blocks of any size and content, directly and as replies of a
// scale through the link (datagrams of any length), and the host-number reader on its own.
#include <string>

#include "records/raw_frames.hpp"
#include "records/weight.hpp"
#include "support/fuzz_input.hpp"
#include "support/reply_scale.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kalto;
    static fuzz::ReplyScale scale;
    fuzz::FuzzInput input(data, size);
    const char separator = (input.Byte() & 1) ? ',' : '.';
    const uint16_t datagramLength = input.Word() % 400;
    const auto block = input.Rest();

    (void)ReadHostNumber(input.RestAsText(), separator);
    // The block exactly as long as the input, so a read past its end is caught.
    const std::vector<uint8_t> exact(block.begin(), block.end());
    (void)WeightFromStatusBlock(exact, separator);

    scale.SetReply(block, datagramLength == 0 ? -1 : datagramLength);
    double weight = -1;
    (void)ReadLiveWeight(scale.Link(), separator, weight);
    std::vector<uint8_t> buffer(PayloadSize);
    (void)UploadData(scale.Link(), 0xFE, 0, buffer.data(), static_cast<int32_t>(buffer.size()));
    return 0;
}
