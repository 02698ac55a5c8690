/*
 * Puts the contents of frames into words for the summary lines. Requests are read by their own
 * command and argument, while a data reply is read by those of the request it answers. Both check
 * the frame's size first and then hand the whole payload to a helper for its kind, so the helpers
 * index without checks of their own. What has no special reading falls back to the command's name
 * or to a plain "data".
 */
#include "capture/frame_meaning.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "codec/bcd.hpp"
#include "codec/block_read_layout.hpp"
#include "codec/hotkey_layout.hpp"
#include "codec/message_image.hpp"
#include "codec/message_wire_layout.hpp"
#include "codec/plu_wire_layout.hpp"
#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "codec/sale_wire_layout.hpp"
#include "codec/status_block_layout.hpp"
#include "codec/text_fields.hpp"
#include "link/baud_table.hpp"
#include "link/frame.hpp"

namespace kalto {
namespace {

using Bytes = std::span<const uint8_t>;

// Where the login frame's fields stand in its payload.
constexpr std::size_t LoginClockInPayload = LoginClockOffset - FramePayloadOffset;
constexpr std::size_t LoginSpeedInPayload = LoginSpeedOffset - FramePayloadOffset;
// Year, month, day, hour, minute and second, one byte each.
constexpr std::size_t LoginClockFields = 6;

// Low byte first: bytes 02 01 give 258. The frame must hold its whole header, which the callers
// have checked.
uint16_t Argument(Bytes frame) {
    return static_cast<uint16_t>(frame[FrameArgumentOffset] | (frame[FrameArgumentOffset + 1] << 8));
}
// The frame must hold header and payload in full; subspan does not check.
Bytes PayloadOf(Bytes frame) { return frame.subspan(FramePayloadOffset, PayloadSize); }

// Writes an amount held in the smallest price steps: 438 with 2 decimals gives scale 100 and
// "4.38". The sign is printed apart because -5 / 100 is 0 and would lose it; this way the result
// is "-0.05". Scale and printed width are both capped at 9 decimals so that they agree.
std::string Money(int64_t steps, int decimals) {
    if (decimals <= 0) return std::to_string(steps);
    int64_t scale = 1;
    for (int i = 0; i < decimals && i < 9; ++i) scale *= 10;
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld.%0*lld", steps < 0 ? "-" : "", static_cast<long long>(std::llabs(steps) / scale),
                  std::min(decimals, 9), static_cast<long long>(std::llabs(steps) % scale));
    return text;
}

std::string Items(Bytes p) {
    // An empty mark in the first record is taken as the end of memory for the whole block; in a
    // later record it skips just that record.
    if (p[0] == EmptySlotMark) return "end of item memory";
    std::string numbers;
    for (std::size_t i = 0; i < pluwire::RecordsPerBlock; ++i) {
        const Bytes r = p.subspan(i * pluwire::RecordSize, pluwire::RecordSize);
        // Tested before decoding, so that the mark is not read as digits of a number.
        if (r[0] == EmptySlotMark) continue;
        const int32_t number = Bcd3ToInt(r.subspan(pluwire::NumberOffset, BcdSize(pluwire::NumberDigits)));
        if (number == 0) continue;  // the zero records that fill a cluster are no item
        if (!numbers.empty()) numbers += ',';
        numbers += std::to_string(number);
    }
    return numbers.empty() ? "no items" : "items " + numbers;
}

// A key counts as set when its packed number is above zero. The page is the caller's to work out,
// since requests and replies find it differently.
std::string Hotkeys(Bytes p, int page) {
    int set = 0;
    using hotkeywire::KeyBytes;
    for (std::size_t k = 0; k < hotkeywire::KeysPerPage; ++k)
        set += Bcd3ToInt(p.subspan(KeyBytes * k, KeyBytes)) > 0 ? 1 : 0;
    return "hotkey page " + std::to_string(page) + ", " + std::to_string(set) + " keys set";
}

// The text is put on one line, as the summary gives an exchange one line: "AB", CR, LF, "CD"
// becomes "AB / CD". A CR without an LF after it stays as it is.
std::string Message(Bytes p, int number) {
    std::string text = DecodeMessageImage(p.first<MessageImageSize>());
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            shown += " / ";
            // Steps over the LF, which the separator already stands for.
            ++i;
        } else {
            shown += text[i];
        }
    }
    return "message " + std::to_string(number) + ": \"" + shown + "\"";
}

// Tells three cases apart: no weight mark in the block, a mark with nothing but blanks, and a
// reading.
std::string Weight(Bytes p) {
    std::optional<std::string> shown = statusblock::WeightReading(p);
    if (!shown) return "status block without weight mark";
    std::string& reading = *shown;
    const std::size_t first = reading.find_first_not_of(' ');
    if (first == std::string::npos) return "weight: none shown (unstable)";
    // Cuts the blanks at both ends: in "  1.500 " the first other character is at 2 and the last
    // at 6, so 5 characters are kept.
    reading = reading.substr(first, reading.find_last_not_of(' ') - first + 1);
    return "weight " + reading;
}

// Lists the records of one block, so item 1001 with a total of 438 in block 0 reads "sale block 0:
// item 1001 4.38" at 2 decimals.
std::string Sales(Bytes p, uint16_t block, int decimals) {
    std::string totals;
    using namespace salewire;
    for (std::size_t k = 0; k < static_cast<std::size_t>(RecordsPerBlock); ++k) {
        const Bytes r = p.subspan(k * RecordSize, RecordSize);
        const int32_t plu = Bcd3ToInt(r.subspan(PluOffset, BcdSize(PluDigits)));
        const int32_t total = BcdToInt(r.subspan(TotalPriceOffset, BcdSize(TotalPriceDigits)), TotalPriceDigits);
        // A record is unused when both numbers are zero; one with an item but no total, or a total
        // but no item, is still listed.
        if (plu == 0 && total == 0) continue;
        if (!totals.empty()) totals += ',';
        totals += "item " + std::to_string(plu) + " " + Money(total, decimals);
    }
    return "sale block " + std::to_string(block) + ": " + (totals.empty() ? "empty" : totals);
}

// The clock bytes are packed decimal, so printing them in hex gives their digits: byte 0x24
// becomes "24", and the year 2024.
std::string Login(Bytes p) {
    const Bytes clock = p.subspan(LoginClockInPayload, LoginClockFields);
    const std::size_t speed = p[LoginSpeedInPayload];
    char text[96];
    // The speed byte is an index into BaudTable and is checked against its size, with "?" for an
    // index past the end. The temporary string behind c_str() lives until snprintf has returned.
    std::snprintf(text, sizeof text, "login, clock 20%02X-%02X-%02X %02X:%02X:%02X, speed %s", clock[0], clock[1], clock[2],
                  clock[3], clock[4], clock[5], speed < BaudTable.size() ? std::to_string(BaudTable[speed]).c_str() : "?");
    return text;
}

// The memory is known by the bytes the payload starts with; what follows the mark is not compared.
// The payload must be at least as long as each mark.
std::string Clear(Bytes p) {
    const auto starts = [p](const auto& mark) { return std::equal(mark.begin(), mark.end(), p.begin()); };
    if (starts(protocol::PluClearPayload)) return "clear item memory";
    if (starts(protocol::MessageClearPayload)) return "clear message memory";
    return "clear (unknown memory)";
}

}  // namespace

// The command alone gives the name except for CmdMemory, which serves several purposes and leaves
// the choice to the argument. Numbers not known here are shown as numbers, so there is a name for
// every pair.
std::string CommandName(uint8_t command, uint16_t argument) {
    switch (command) {
        case protocol::CmdHotkeyPage: return "hotkey page";
        case protocol::CmdPluCluster: return "items";
        case protocol::CmdNutritionTable: return "nutrition table";
        case protocol::CmdMessageWrite: return "message";
        case protocol::CmdMessageRecord: return "message record";
        case protocol::CmdMessagePresenceBlock: return "message presence block";
        case protocol::CmdMessageContinuation: return "long message continuation";
        case protocol::CmdPluNutritionClear: return "item nutrition clear";
        case protocol::CmdPluNutrition: return "item nutrition";
        case protocol::CmdSaleClosing: return "sales closing";
        case protocol::CmdSaleBlock: return "sale block";
        case protocol::CmdMemory: break;
        default: return "command " + std::to_string(command);
    }
    switch (argument) {
        case protocol::ArgLogin: return "login";
        case protocol::ArgLogout: return "logout";
        case protocol::ArgBlockRead: return "block read";
        case protocol::ArgMemoryClear: return "memory clear";
        case protocol::ArgMessagePresencePrepare: return "before the message presence blocks";
        case protocol::ArgSaleCount: return "sale count";
        default: return "session " + std::to_string(argument);
    }
}

// Works in steps: without a header nothing can be named, without a full payload the command still
// can, and with both the payload is read. Where there is no more to tell it returns exactly
// CommandName's text, by which the summary knows to leave the detail out.
std::string RequestDetail(Bytes frame) {
    if (frame.size() < FramePayloadOffset) return "short frame";
    const uint8_t command = frame[0];
    const uint16_t argument = Argument(frame);
    if (frame.size() < FramePayloadOffset + PayloadSize) return CommandName(command, argument) + " (short frame)";
    const Bytes p = PayloadOf(frame);
    switch (command) {
        case protocol::CmdPluCluster: return Items(p);
        // The argument is a block number, and the pages are counted from FirstBlock.
        case protocol::CmdHotkeyPage: return Hotkeys(p, static_cast<uint16_t>(argument - hotkeywire::FirstBlock));
        case protocol::CmdMessageWrite: return Message(p, argument);
        case protocol::CmdSaleBlock: return "sale block " + std::to_string(argument);
        case protocol::CmdMessageRecord: return "message record " + std::to_string(argument);
        case protocol::CmdMessageContinuation: return "continuation frame " + std::to_string(argument);
        case protocol::CmdMessagePresenceBlock: return "presence block " + std::to_string(argument);
        case protocol::CmdMemory: break;
        default: return CommandName(command, argument);
    }
    if (argument == protocol::ArgLogin) return Login(p);
    if (argument == protocol::ArgMemoryClear) return Clear(p);
    if (argument == protocol::ArgBlockRead) {
        const uint16_t block = blockread::BlockOf(p);
        // The block number alone decides this, before the area is looked at; ReplyDetail tests in
        // the same order, so request and reply are described alike.
        if (block == statusblock::Block) return "status block request";
        char text[48];
        std::snprintf(text, sizeof text, "read block %u of area 0x%02X", block, blockread::AreaOf(p));
        return text;
    }
    return CommandName(command, argument);
}

// Command, argument, block and area are all taken from the request, since they decide how the
// reply's payload is laid out. A request too short to hold them leaves just "data".
std::string ReplyDetail(Bytes request, Bytes reply, int decimals) {
    if (reply.size() < FramePayloadOffset + PayloadSize) return "short reply of " + std::to_string(reply.size()) + " bytes";
    if (request.size() < FramePayloadOffset + PayloadSize) return "data";
    const uint8_t command = request[0];
    const uint16_t argument = Argument(request);
    const Bytes asked = PayloadOf(request);
    const Bytes p = PayloadOf(reply);
    if (command == protocol::CmdMemory && argument == protocol::ArgBlockRead) {
        const uint16_t block = blockread::BlockOf(asked);
        const uint8_t area = blockread::AreaOf(asked);
        if (block == statusblock::Block) return Weight(p);
        if (area == pluwire::PluArea) return Items(p);
        // The range check comes before the subtraction, so the page runs from 0; a block of this
        // area outside the range is named by its number.
        if (area == hotkeywire::Area && block >= hotkeywire::FirstBlock && block <= hotkeywire::LastBlock) {
            return Hotkeys(p, block - hotkeywire::FirstBlock);
        }
        return "block " + std::to_string(block);
    }
    if (command == protocol::CmdMemory && argument == protocol::ArgSaleCount) {
        return std::to_string(salewire::ReadCount(p)) + " sale records held";
    }
    if (command == protocol::CmdSaleBlock) return Sales(p, argument, decimals);
    if (command == protocol::CmdMessageRecord) {
        // The argument of a message record counts from 0 and messages from 1, so argument 0 is
        // message 1. CmdMessageWrite differs: there the argument is shown as the message number
        // unchanged.
        if (messagewire::IsLongHeader(p)) return "long message " + std::to_string(argument + 1);
        return Message(p, argument + 1);
    }
    return "data";
}

}  // namespace kalto
