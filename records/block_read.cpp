#include "records/block_read.hpp"
#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"

namespace kalto {

bool RequestBlock(TCorvoComm& link, int32_t block, uint8_t area) {
    return RequestBlock(link, block, area, ReplyRule::WholeAnswer());
}

bool RequestBlock(TCorvoComm& link, int32_t block, uint8_t area, const ReplyRule& rule) {
    link.ClearPayload();
    link.Payload[0] = static_cast<uint8_t>(block & 0xFF);
    link.Payload[1] = static_cast<uint8_t>((block >> 8) & 0xFF);
    link.Payload[2] = area;
    return link.RequestData(protocol::CmdMemory, protocol::ArgBlockRead, rule);
}

}  // namespace kalto
