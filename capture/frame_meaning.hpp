#pragma once
// The meaning of frames in words, for the text summary of a capture: what a command and argument
// ask for, what a request's payload carries, and what a data reply says given the request it
// answers. tools/wireshark/kaltodrv.lua decodes the same fields for Wireshark.
#include <cstdint>
#include <span>
#include <string>

namespace kalto {

// "items", "block read", "login", ...
std::string CommandName(uint8_t command, uint16_t argument);

// What a request's frame (at least its header) carries, in a few words: "items 1001,1002",
// "read block 3 of area 0x80", "login, clock 2024-12-31 23:59:58, speed 9600", ...
std::string RequestDetail(std::span<const uint8_t> frame);

// What a data reply's frame says as the answer to request: "weight 1.500", "12 sale records
// held", "sale block 0: totals 4.38,6.96", "end of item memory", ... decimals is the number of
// price decimals to show ([Decimal] Position). A reply shorter than a frame says so.
std::string ReplyDetail(std::span<const uint8_t> request, std::span<const uint8_t> reply, int decimals);

}  // namespace kalto
