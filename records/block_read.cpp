/*
 * Requests one memory block by naming it in a cleared payload; the overload without a rule passes
 * the whole-answer rule on to the other, which does the exchange.
 */
#include "records/block_read.hpp"

#include "codec/block_read_layout.hpp"
#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"

namespace kalto {

bool RequestBlock(TCorvoComm& link, int32_t block, uint8_t area) {
    return RequestBlock(link, block, area, ReplyRule::WholeAnswer());
}

bool RequestBlock(TCorvoComm& link, int32_t block, uint8_t area, const ReplyRule& rule) {
    link.ClearPayload();
    blockread::Name(link.Payload, block, area);
    return Ok(link.RequestData(protocol::CmdMemory, protocol::ArgBlockRead, rule));
}

}  // namespace kalto
