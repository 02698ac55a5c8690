#include "records/status_block.hpp"

namespace kalto {

bool RequestStatusBlock(TCorvoComm& link) {
    link.ClearPayload();
    link.Payload[0] = StatusSelector0;
    link.Payload[1] = StatusSelector1;
    return link.RequestData(CmdBlockRead, ArgBlockRead);
}

}  // namespace kalto
