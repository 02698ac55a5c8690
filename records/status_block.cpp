#include "records/status_block.hpp"

#include <cctype>
#include <string_view>
#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"

namespace kalto {
namespace {

constexpr std::string_view StatusMark = "{wei";

}  // namespace

bool HasStatusMark(std::span<const uint8_t> block) {
    if (block.size() < StatusMarkOffset + StatusMark.size()) return false;
    for (std::size_t k = 0; k < StatusMark.size(); ++k) {
        if (std::tolower(block[StatusMarkOffset + k]) != StatusMark[k]) return false;
    }
    return true;
}

bool RequestStatusBlock(TCorvoComm& link) {
    link.ClearPayload();
    link.Payload[0] = StatusSelector0;
    link.Payload[1] = StatusSelector1;
    ReplyRule rule = ReplyRule::WholeAnswer();
    rule.accepts = [](std::span<const uint8_t> frame) { return HasStatusMark(frame.subspan(FramePayloadOffset)); };
    return link.RequestData(protocol::CmdMemory, protocol::ArgBlockRead, rule);
}

}  // namespace kalto
