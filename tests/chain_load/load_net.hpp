#pragma once
// The loopback range of a load program, as every test program's main sets it (one process,
// slot 0). Included once, by the program's own source.
namespace kalto::test {
extern const int TestNetIndex;
const int TestNetIndex = KALTO_TEST_NET;
int TestCaseSlot = 0;
}  // namespace kalto::test
