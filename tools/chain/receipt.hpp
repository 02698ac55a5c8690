#pragma once
// A receipt: the head office tells a store that a sales batch's file is written (renamed into
// place and synced), so the store may forget the batch. Signed with the store's job key like a
// job, since a forged receipt would make a store drop sales the head office never got:
//   {"batch": "S001/deli1/9c1e44f0a2b3d5e6-17", "hmac": "<HMAC-SHA256 of "receipt:" and the batch id, hex>",
//    "key": "<id of the key that signed it>"}
#include <optional>
#include <string>
#include <string_view>

#include "tools/chain/key_ring.hpp"

namespace kalto::chain {

std::string ReceiptPayload(std::string_view key, std::string_view batch);
// The batch id of a receipt for `store` signed with its key; nothing for anything else.
std::optional<std::string> ReceiptBatch(std::string_view payload, std::string_view key, std::string_view store);
// The same with any key of the store's ring (the one the receipt names).
std::optional<std::string> ReceiptBatch(std::string_view payload, const KeyRing& keys, std::string_view store);

}  // namespace kalto::chain
