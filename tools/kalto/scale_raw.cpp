// The session's raw frames over the handle API, for the raw commands of field engineers (kalto
// raw, the console's raw page): no other step of a tool lays out a frame of its own.
#include "tools/kalto/session.hpp"

namespace kalto::cli {

ScaleResult<> ScaleClient::RawSend(uint8_t command, uint16_t argument, const std::vector<uint8_t>& payload) {
    return Attempt([&](kaltodrv::Scale& s) { s.rawSend(command, argument, payload); });
}

ScaleResult<std::vector<uint8_t>> ScaleClient::RawRequest(uint8_t command, uint16_t argument,
                                                          const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> reply;
    if (const ScaleResult<> sent = Attempt([&](kaltodrv::Scale& s) { reply = s.rawRequest(command, argument, payload); });
        !sent)
        return sent.Failure();
    return reply;
}

}  // namespace kalto::cli
