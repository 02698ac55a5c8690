/*
 * Writes 36 sales into the simulator's memory under its lock, each worked out from the loop index
 * alone so that every run gives the same records, and then sets the live weight.
 */
#include "tools/kalto/sample_sales.hpp"

#include <cmath>

namespace kalto::cli {
namespace {

struct SampleItem {
    int32_t plu;
    const char* name;    // 8-bit (Latin-1) as the scale stores it
    int32_t pricePerKg;  // cents
    int32_t department;
};

// A hex escape takes in every hex digit that follows, so a name with a letter a to f right after
// one needs a split literal.
constexpr SampleItem Items[] = {
    {1001, "Bananas", 129, 1},
    {1002, "Granny Smith apples", 249, 1},
    {1003, "Vine tomatoes", 399, 1},
    {2001, "Gruy\xE8re AOP", 2890, 2},
    {2003, "K\xE4se-Aufschnitt", 1590, 2},
    {3001, "Jam\xF3n serrano", 3450, 3},
    {3003, "Chicken breast fillet", 1199, 3},
    {4001, "Atlantic salmon fillet", 2499, 4},
};

}  // namespace

void LoadSampleData(sim::ScaleSim& scale) {
    auto lock = scale.Lock();
    // 36 sales between 08:00 and 11:30 by three clerks; weights vary the way counter sales do.
    for (int i = 0; i < 36; ++i) {
        // Neighbouring sales differ in item: i = 0, 1, 2, 3 pick entries 0, 5, 2, 0.
        const SampleItem& item = Items[(i * 5 + i / 3) % std::size(Items)];
        sim::SimSale sale;
        sale.userId = 1;
        sale.pluCode = item.plu;
        sale.name = item.name;
        sale.weightUnit = 4;
        sale.clerk = 1 + i % 3;
        sale.weightSteps = 180 + (i * 373) % 1400;  // grams
        sale.unitPriceSteps = item.pricePerKg;
        // Cents per kilogram times grams over 1000, rounded to the cent: 129 * 180 / 1000 = 23.22
        // gives 23.
        sale.totalPriceSteps = static_cast<int32_t>(std::lround(item.pricePerKg * sale.weightSteps / 1000.0));
        const int minutes = 8 * 60 + i * 6;
        sale.saleTime = {2024, 3, 15, minutes / 60, minutes % 60};
        sale.onlineTime = sale.saleTime;
        scale.memory.sales.Add(sale);
    }
    scale.memory.weight.SetWeight(0.482);
}

}  // namespace kalto::cli
