#pragma once
// Starts the serial side of the simulator for the kalto-sim program: a pseudo-terminal answered
// at the given speed, its path printed on standard output, and when control is not empty a
// control channel on that loopback address ("ADDRESS:PORT"); the line's bytes are shown to wire
// when it is set (a capture). Where the system has no pseudo-terminals it throws
// std::runtime_error.
#include <cstdint>
#include <memory>
#include <string>

#include "link/wire_observer.hpp"
#include "sim/scale_sim.hpp"

namespace kalto::sim {

std::shared_ptr<void> StartSerialSide(ScaleSim& scale, int32_t speed, const std::string& control,
                                      std::shared_ptr<WireObserver> wire = nullptr);

}  // namespace kalto::sim
