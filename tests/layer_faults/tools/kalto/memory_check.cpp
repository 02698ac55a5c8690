// A CLI source that reads a block of the item memory with a raw request.
#include "tools/kalto/session.hpp"

bool MemoryFull(kalto::cli::ScaleSession& session, std::vector<uint8_t>& block) {
    return session.RawRequest(14, 3, {0, 0, 0x80}, block);
}
