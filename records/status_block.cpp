/*
 * Sets a mark check on the whole-answer rule, looking past the frame's first FramePayloadOffset
 * bytes, and leaves the exchange to RequestBlock.
 */
#include "records/status_block.hpp"

#include "codec/status_block_layout.hpp"
#include "records/block_read.hpp"

namespace kalto {

bool RequestStatusBlock(TCorvoComm& link) {
    ReplyRule rule = ReplyRule::WholeAnswer();
    rule.accepts = [](std::span<const uint8_t> frame) { return statusblock::HasMark(frame.subspan(FramePayloadOffset)); };
    return RequestBlock(link, statusblock::Block, statusblock::Area, rule);
}

}  // namespace kalto
