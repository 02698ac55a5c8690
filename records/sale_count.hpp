#pragma once
// The number of sale records the scale holds: the memory command's sale count step, whose reply
// carries the count (codec/sale_wire_layout.hpp, salewire::ReadCount). Sends Payload as it stands.
#include <cstdint>
#include <optional>

#include "link/corvo_comm.hpp"

namespace kalto {

// The count, or nothing when the request failed or the count is none a scale can mean (negative).
std::optional<int32_t> RequestSaleCount(TCorvoComm& link);

}  // namespace kalto
