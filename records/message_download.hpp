#pragma once
// Writing one label message to the scale and clearing the scale's message memory.
#include <cstdint>
#include <string_view>

#include "link/corvo_comm.hpp"

namespace kalto {

// Sends the image of text as message `number` (its low 16 bits). 0 when the scale acknowledged;
// -1 when it did not, or when the text does not fit one image (then nothing is sent).
int32_t TransferMessage(TCorvoComm& link, int32_t number, std::string_view text);

// Clears the scale's message memory; the exchange runs with twice the link's RetryInterval.
// 0 when the scale acknowledged, else -1.
int32_t ClearMessages(TCorvoComm& link);

}  // namespace kalto
