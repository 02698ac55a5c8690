#pragma once
// The retry interval of tests whose scale answers. A reply that is due must never miss its
// attempt, also on a loaded 2-core machine or under wine: a test that counts frames while the
// scale answers gives each attempt at least this long (the answer takes microseconds; the wide
// interval costs nothing while the scale answers). Tests of a silent scale may wait less: their
// counts do not depend on the time.
#include <cstdint>

namespace kalto::test {

constexpr int32_t DueReplyIntervalMs = 1000;

}  // namespace kalto::test
