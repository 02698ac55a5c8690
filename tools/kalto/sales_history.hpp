#pragma once
// Recognising sales already received: a closing that was skipped (sales arrived during the
// pull, the count changed, the closing was not acknowledged) leaves every sale on the scale, so
// the next pull of that scale begins with the same records in the same order. Those are not
// new sales and must not be delivered a second time. Used by `kalto sales pull` (with its
// journal) and open to the store agent, which keeps its own history.
#include <cstddef>
#include <string>
#include <vector>

namespace kalto::cli {

// How many records at the start of `pulled` are the ones `held` lists (the records an earlier
// pull of the same scale received and the scale still held): held.size() when `pulled` begins
// with every one of them in the same order, else 0 (the scale's memory is another one now: it
// was closed meanwhile, so every record pulled is new).
template <class Record>
std::size_t AlreadyHeld(const std::vector<Record>& held, const std::vector<Record>& pulled) {
    if (held.empty() || pulled.size() < held.size()) return 0;
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (!(held[i] == pulled[i])) return 0;
    }
    return held.size();
}

}  // namespace kalto::cli
