#include "records/status_block.hpp"

#include "codec/status_block_layout.hpp"
#include "records/block_read.hpp"

namespace kalto {

bool RequestStatusBlock(TCorvoComm& link) {
    // The weight mark tells whether the block shows a weight, not whether it answers this
    // request: a scale that shows no weight text still sends its capacity. The echo decides.
    return RequestBlock(link, statusblock::Block, statusblock::Area);
}

}  // namespace kalto
