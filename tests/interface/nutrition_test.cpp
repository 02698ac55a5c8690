// The nutrition exports through the library: the units of the last table are kept process-wide.
#include <gtest/gtest.h>

#include "support/connected_sim.hpp"

namespace kalto {
namespace {

using NutritionExports = test::ConnectedSim;

// The units sent with a nutrition table decide how later PLU values are scaled, and they are kept
// in the library even if the scale refuses the table and the link is renewed. The value 1.5 goes
// out as 150 with unit 4, as 15 with unit 2 and as 1 with unit 0, where the fraction is lost.
// Results are read from the simulator's memory, and the second test covers tables from records and
// the clear.
TEST_F(NutritionExports, UnitsOfAnUnacknowledgedTableScaleLaterValuesAlsoAfterReconnecting) {
    sim.scale.faults.refuseAll = true;
    EXPECT_EQ(kaltoTransferNutritionTableClusterByJson(R"([{"Name":"Fat","iUnit":4},{"Name":"Salt","iUnit":2}])"), -1);
    sim.scale.faults.refuseAll = false;
    kaltoDisConnectEx("");
    Connect();
    PluNutritionCluster cluster{};
    cluster.Records[0].LFCode = 77;
    cluster.Records[0].value[0] = 1.5;
    cluster.Records[0].value[1] = 1.5;
    cluster.Records[0].value[2] = 1.5;
    ASSERT_EQ(kaltoTransferPluNutritionCluster(&cluster), 0);
    const auto& words = sim.scale.memory.nutrition.plus.at(77).valueWords;
    EXPECT_EQ(words[0], 150);
    EXPECT_EQ(words[1], 15);
    EXPECT_EQ(words[2], 1) << "a nutrient the table left blank has unit 0";
    EXPECT_EQ(kaltoTransferNutritionTableCluster(nullptr), -1);
    EXPECT_EQ(kaltoTransferPluNutritionCluster(nullptr), -1);
}

TEST_F(NutritionExports, TableFromRecordsAndClear) {
    NutritionTableCluster table{};
    table.Entries[0].Name = "Energy";
    table.Entries[0].iUnit = 1;
    ASSERT_EQ(kaltoTransferNutritionTableCluster(&table), 0);
    EXPECT_EQ(sim.scale.memory.nutrition.table[0].name, "Energy");
    // Empty arrays are accepted: the record still creates an entry for code 5, which gives the
    // clear below something to remove.
    ASSERT_EQ(kaltoTransferPluNutritionClusterByJson(R"([{"LFCode":5,"isPrint":[],"percent":[],"value":[]}])"), 0);
    EXPECT_EQ(sim.scale.memory.nutrition.plus.size(), 1u);
    EXPECT_EQ(kaltoClearPluNutritionData(), 0);
    EXPECT_TRUE(sim.scale.memory.nutrition.plus.empty());
    // The memory is already empty here, so the -1 can come only from the refusal.
    sim.scale.faults.refuseAll = true;
    EXPECT_EQ(kaltoClearPluNutritionData(), -1) << "a refused clear is reported";
}

}  // namespace
}  // namespace kalto
