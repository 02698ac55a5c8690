#pragma once
// How an exchange ended: the one answer the link gives upward. The exchange primitives return it
// and LastOutcome() repeats it; the session turns it into the public result codes, the legacy
// record operations into their 0 or -1. Ok() tells whether the exchange got what it was sent for.
#include <cstdint>

namespace kalto {

enum class Outcome : int8_t {
    Acknowledged,               // 0x02: a command's or a login's answer; a broadcast that went out
    Data,                       // a data reply that answers the request
    Refused,                    // 0x55
    NoReply,                    // silence through every attempt
    UnexpectedAcknowledgement,  // a request answered with 0x02 instead of its data
    // Data replies only, none the answer: cut, a wrong sum, another request's answer, or data
    // where a command awaited its acknowledgement. The scale spoke, though not to this.
    UnexpectedData,
    Aborted,  // a stop or an abort, a socket failure, a line that hung up
};

constexpr bool Ok(Outcome o) { return o == Outcome::Acknowledged || o == Outcome::Data; }

}  // namespace kalto
