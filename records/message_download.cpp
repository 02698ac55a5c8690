/*
 * Sends a message image or the memory clear as a single command, each built in a cleared payload,
 * and turns the outcome into 0 or -1.
 */
#include "records/message_download.hpp"

#include <algorithm>

#include "codec/message_image.hpp"
#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "records/block_read.hpp"
#include "records/retry_guard.hpp"
#include "records/legacy_result.hpp"

namespace kalto {

int32_t TransferMessage(TCorvoComm& link, int32_t number, std::string_view text) {
    if (!MessageTextFits(text)) return -1;
    link.ClearPayload();
    BuildMessageImage(text, std::span<uint8_t, MessageImageSize>(link.Payload.data(), MessageImageSize));
    return LegacyResult(link.SendCommand(protocol::CmdMessageWrite, static_cast<uint16_t>(number & 0xFFFF)));
}

int32_t ClearMessages(TCorvoComm& link) {
    // The guard must be made before the interval is doubled: it puts back the settings it found,
    // so repeated clears do not keep doubling the wait.
    RetrySettingsGuard restore(link);
    link.RetryInterval *= 2;
    link.ClearPayload();
    std::copy(protocol::MessageClearPayload.begin(), protocol::MessageClearPayload.end(), link.Payload.begin());
    return LegacyResult(link.SendCommand(protocol::CmdMemory, protocol::ArgMemoryClear));
}

}  // namespace kalto
