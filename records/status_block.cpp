#include "records/status_block.hpp"

namespace kalto {

bool RequestStatusBlock(TCorvoComm& link) {
    link.ClearPayload();
    link.Payload[0] = StatusRequestByte0;
    link.Payload[1] = StatusRequestByte1;
    return link.RequestData(CmdStatusBlock, ArgStatusBlock);
}

}  // namespace kalto
