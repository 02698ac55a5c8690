/*
 * Judges a data reply against a request's rule, cheapest test first: length, then the echoed
 * leading bytes, then the rule's own check.
 */
#include "link/channel.hpp"

#include <algorithm>

namespace kalto {

bool Answers(const ReplyRule& rule, std::span<const uint8_t> request, std::span<const uint8_t> reply, std::size_t length) {
    if (length < rule.length) return false;
    if (rule.echoesRequest && !std::equal(request.begin(), request.begin() + FramePayloadOffset, reply.begin())) {
        return false;
    }
    // An empty accepts passes; otherwise reply must span FrameSize bytes, even when length is
    // smaller.
    return !rule.accepts || rule.accepts(reply.first(FrameSize));
}

}  // namespace kalto
