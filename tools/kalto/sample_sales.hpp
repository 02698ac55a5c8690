#pragma once
// A morning's sales at a deli and produce counter and a parcel on the platter, for the embedded
// simulator, so that a first "kalto sales pull" or "kalto weight" shows what a scale returns.
#include "sim/scale_sim.hpp"

namespace kalto::cli {

void LoadSampleData(sim::ScaleSim& scale);

}  // namespace kalto::cli
