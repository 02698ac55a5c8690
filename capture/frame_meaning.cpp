#include "capture/frame_meaning.hpp"

#include <algorithm>
#include <cstdio>

#include "codec/bcd.hpp"
#include "codec/message_image.hpp"
#include "codec/plu_wire_layout.hpp"
#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "link/frame.hpp"

namespace kalto {
namespace {

constexpr uint16_t StatusBlock = 0x0FFF;  // block read 0xFF 0x0F
constexpr uint16_t LastHotkeyBlock = 1018;
constexpr std::size_t KeysPerPage = 84;
constexpr std::size_t SaleRecordSize = 128;
constexpr std::size_t SaleTotalOffset = 10;
constexpr std::size_t SalePluOffset = 3;
constexpr std::size_t WeightMarkOffset = 29;
constexpr std::size_t WeightFieldOffset = 36;
constexpr std::size_t WeightFieldSize = 8;
constexpr std::size_t SaleCountOffset = 4;
constexpr uint8_t EndMark = 0xFF;
const char* const SpeedNames[] = {"9600", "19200", "38400", "57600", "115200"};

using Bytes = std::span<const uint8_t>;

uint16_t Argument(Bytes frame) { return static_cast<uint16_t>(frame[1] | (frame[2] << 8)); }
Bytes PayloadOf(Bytes frame) { return frame.subspan(FramePayloadOffset, PayloadSize); }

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
    if (p[0] == EndMark) return "end of item memory";
    std::string numbers;
    for (std::size_t i = 0; i < pluwire::RecordsPerBlock; ++i) {
        const Bytes r = p.subspan(i * pluwire::RecordSize, pluwire::RecordSize);
        if (r[0] == EndMark) continue;
        if (!numbers.empty()) numbers += ',';
        numbers += std::to_string(Bcd3ToInt(r.subspan(pluwire::NumberOffset, 3)));
    }
    return numbers.empty() ? "no items" : "items " + numbers;
}

std::string Hotkeys(Bytes p, int page) {
    int set = 0;
    for (std::size_t k = 0; k < KeysPerPage; ++k) set += Bcd3ToInt(p.subspan(3 * k, 3)) > 0 ? 1 : 0;
    return "hotkey page " + std::to_string(page) + ", " + std::to_string(set) + " keys set";
}

std::string Message(Bytes p, int number) {
    std::string text = DecodeMessageImage(p.first<MessageImageSize>());
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            shown += " / ";
            ++i;
        } else {
            shown += text[i];
        }
    }
    return "message " + std::to_string(number) + ": \"" + shown + "\"";
}

std::string Weight(Bytes p) {
    std::string mark(p.begin() + WeightMarkOffset, p.begin() + WeightMarkOffset + 4);
    std::transform(mark.begin(), mark.end(), mark.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    if (mark != "{wei") return "status block without weight mark";
    // The scale sends the weight's characters in reverse order.
    std::string reading(p.begin() + WeightFieldOffset, p.begin() + WeightFieldOffset + WeightFieldSize);
    std::reverse(reading.begin(), reading.end());
    const std::size_t minus = reading.find('-');
    if (minus != std::string::npos && minus >= 2) reading = "-" + reading.substr(0, minus);
    reading = reading.substr(0, reading.find('\0'));
    const std::size_t first = reading.find_first_not_of(' ');
    if (first == std::string::npos) return "weight: none shown (unstable)";
    reading = reading.substr(first, reading.find_last_not_of(' ') - first + 1);
    return "weight " + reading;
}

std::string Sales(Bytes p, uint16_t block, int decimals) {
    std::string totals;
    for (std::size_t k = 0; k < 2; ++k) {
        const Bytes r = p.subspan(k * SaleRecordSize, SaleRecordSize);
        const int32_t plu = Bcd3ToInt(r.subspan(SalePluOffset, 3));
        const int32_t total = BcdToInt(r.subspan(SaleTotalOffset, 5), 9);
        if (plu == 0 && total == 0) continue;
        if (!totals.empty()) totals += ',';
        totals += "item " + std::to_string(plu) + " " + Money(total, decimals);
    }
    return "sale block " + std::to_string(block) + ": " + (totals.empty() ? "empty" : totals);
}

std::string Login(Bytes p) {
    char text[96];
    const int speed = p[10];
    std::snprintf(text, sizeof text, "login, clock 20%02X-%02X-%02X %02X:%02X:%02X, speed %s", p[4], p[5], p[6], p[7],
                  p[8], p[9], speed < 5 ? SpeedNames[speed] : "?");
    return text;
}

std::string Clear(Bytes p) {
    static constexpr uint8_t ItemClear[] = {4, 4, 4, 4, 4};
    static constexpr uint8_t MessageClear[] = {0x30, 0x03, 0xF4, 0x03, 0x00};
    if (std::equal(p.begin(), p.begin() + 5, std::begin(ItemClear))) return "clear item memory";
    if (std::equal(p.begin(), p.begin() + 5, std::begin(MessageClear))) return "clear message memory";
    return "clear (unknown memory)";
}

}  // namespace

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

std::string RequestDetail(Bytes frame) {
    if (frame.size() < FramePayloadOffset) return "short frame";
    const uint8_t command = frame[0];
    const uint16_t argument = Argument(frame);
    if (frame.size() < FramePayloadOffset + PayloadSize) return CommandName(command, argument) + " (short frame)";
    const Bytes p = PayloadOf(frame);
    switch (command) {
        case protocol::CmdPluCluster: return Items(p);
        case protocol::CmdHotkeyPage: return Hotkeys(p, static_cast<uint16_t>(argument - protocol::HotkeyFirstBlock));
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
        const auto block = static_cast<uint16_t>(p[0] | (p[1] << 8));
        if (block == StatusBlock) return "status block request";
        char text[48];
        std::snprintf(text, sizeof text, "read block %u of area 0x%02X", block, p[2]);
        return text;
    }
    return CommandName(command, argument);
}

std::string ReplyDetail(Bytes request, Bytes reply, int decimals) {
    if (reply.size() < FramePayloadOffset + PayloadSize) return "short reply of " + std::to_string(reply.size()) + " bytes";
    if (request.size() < FramePayloadOffset + PayloadSize) return "data";
    const uint8_t command = request[0];
    const uint16_t argument = Argument(request);
    const Bytes asked = PayloadOf(request);
    const Bytes p = PayloadOf(reply);
    if (command == protocol::CmdMemory && argument == protocol::ArgBlockRead) {
        const auto block = static_cast<uint16_t>(asked[0] | (asked[1] << 8));
        if (block == StatusBlock) return Weight(p);
        if (asked[2] == pluwire::PluArea) return Items(p);
        if (asked[2] == 0 && block >= protocol::HotkeyFirstBlock && block <= LastHotkeyBlock) return Hotkeys(p, block - protocol::HotkeyFirstBlock);
        return "block " + std::to_string(block);
    }
    if (command == protocol::CmdMemory && argument == protocol::ArgSaleCount) {
        const auto count = static_cast<int32_t>((static_cast<uint32_t>(p[SaleCountOffset]) << 24) |
                                                (p[SaleCountOffset + 1] << 16) | (p[SaleCountOffset + 2] << 8) |
                                                p[SaleCountOffset + 3]);
        return std::to_string(count) + " sale records held";
    }
    if (command == protocol::CmdSaleBlock) return Sales(p, argument, decimals);
    if (command == protocol::CmdMessageRecord) {
        if (p[0] == 0 && p[1] == 0 && p[2] > p[3]) return "long message " + std::to_string(argument + 1);
        return Message(p, argument + 1);
    }
    return "data";
}

}  // namespace kalto
