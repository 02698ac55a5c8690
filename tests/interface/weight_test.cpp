// The live weight export through the library.
#include <gtest/gtest.h>

#include "support/connected_sim.hpp"

namespace kalto {
namespace {

using WeightExport = test::ConnectedSim;

TEST_F(WeightExport, ReadsTheShownWeightAndStoresZeroWithoutTheMark) {
    sim.scale.memory.weight.SetWeight(-2.25);
    // A reply carrying this mark is accepted as holding a weight; the altered text further down is
    // not.
    sim.scale.memory.weight.mark = "{WEI";
    double weight = 0;
    EXPECT_EQ(kaltoGetPluWeight(&weight), 0);
    EXPECT_DOUBLE_EQ(weight, -2.25);
    sim.scale.memory.weight.mark = "}Wei";
    // A nonzero start value shows that the failing call itself writes the 0.
    weight = 4;
    EXPECT_EQ(kaltoGetPluWeight(&weight), -1);
    EXPECT_EQ(weight, 0.0);
    EXPECT_EQ(kaltoGetPluWeight(nullptr), -1);
}


TEST_F(WeightExport, ACutStatusReplyNeverShowsThePreviousWeight) {
    sim.scale.memory.weight.SetWeight(1.5);
    double weight = 0;
    ASSERT_EQ(kaltoGetPluWeight(&weight), 0);
    ASSERT_EQ(weight, 1.5);
    {
        // Weight and fault change together under the lock, which is released at the end of this
        // block, before the export asks the scale.
        auto hold = sim.scale.Lock();
        sim.scale.memory.weight.SetWeight(2.0);
        sim.scale.faults.replyLength = 39;  // ends before the weight field
        sim.scale.faults.cut = sim::ReplyWindow{1, 1, 14};
    }
    EXPECT_EQ(kaltoGetPluWeight(&weight), 0);
    EXPECT_EQ(weight, 2.0) << "the cut reply is no status block: asked again";
    // Exactly one reply was cut, so the correct weight came from the repeated request.
    EXPECT_EQ(sim.scale.Injected().cut, 1);
}

}  // namespace
}  // namespace kalto
