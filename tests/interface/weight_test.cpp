// The live weight export through the library.
#include <gtest/gtest.h>

#include "support/connected_sim.hpp"

namespace kalto {
namespace {

using WeightExport = test::ConnectedSim;

TEST_F(WeightExport, ReadsTheShownWeightAndStoresZeroWithoutTheMark) {
    sim.scale.memory.weight.SetWeight(-2.25);
    sim.scale.memory.weight.mark = "{WEI";
    double weight = 0;
    EXPECT_EQ(kaltoGetPluWeight(&weight), 0);
    EXPECT_DOUBLE_EQ(weight, -2.25);
    sim.scale.memory.weight.mark = "}Wei";
    weight = 4;
    EXPECT_EQ(kaltoGetPluWeight(&weight), -1);
    EXPECT_EQ(weight, 0.0);
    EXPECT_EQ(kaltoGetPluWeight(nullptr), -1);
}

}  // namespace
}  // namespace kalto
