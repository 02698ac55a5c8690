#pragma once
// The scale's status block: RequestData(14, 3) with Payload cleared and then bytes 0xFF, 0x0F.
// Its reply carries, among others, the message capacity and the live weight text.
#include <cstdint>
#include <span>

#include "link/corvo_comm.hpp"

namespace kalto {

constexpr uint8_t CmdStatusBlock = 14;
constexpr uint16_t ArgStatusBlock = 3;
constexpr uint8_t StatusRequestByte0 = 0xFF;
constexpr uint8_t StatusRequestByte1 = 0x0F;

// Requests the status block; on success Payload holds it.
bool RequestStatusBlock(TCorvoComm& link);

inline std::span<const uint8_t> StatusBlock(const TCorvoComm& link) {
    return std::span<const uint8_t>(link.Payload.data(), PayloadSize);
}

}  // namespace kalto
