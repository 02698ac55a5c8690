#include <gtest/gtest.h>

#ifndef KALTO_TEST_NET
#define KALTO_TEST_NET 0
#endif

namespace kalto::test {
// Compiled into each suite with its own value, so suites never share a simulator address.
extern const int TestNetIndex;
const int TestNetIndex = KALTO_TEST_NET;
}  // namespace kalto::test

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
