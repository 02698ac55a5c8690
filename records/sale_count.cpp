#include "records/sale_count.hpp"

#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "codec/sale_wire_layout.hpp"

namespace kalto {

std::optional<int32_t> RequestSaleCount(TCorvoComm& link) {
    if (!Ok(link.RequestData(protocol::CmdMemory, protocol::ArgSaleCount, ReplyRule::WholeAnswer()))) return std::nullopt;
    const int32_t total = salewire::ReadCount(link.Payload);
    // A negative count is no count a scale can mean: answering it as a count would pass a
    // failure for one, and a closing after it would drop sales never delivered.
    if (total < 0) return std::nullopt;
    return total;
}

}  // namespace kalto
