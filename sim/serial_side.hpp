#pragma once
// Starts the serial side of the simulator for the kalto-sim program: a pseudo-terminal answered
// at the given speed, its path printed on standard output. Where the system has no
// pseudo-terminals it throws std::runtime_error.
#include <cstdint>
#include <memory>

#include "sim/scale_sim.hpp"

namespace kalto::sim {

std::shared_ptr<void> StartSerialSide(ScaleSim& scale, int32_t speed);

}  // namespace kalto::sim
