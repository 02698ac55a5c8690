/*
 * Defines the same StartSerialSide as serial_side.cpp, so a program links one of them; this one
 * throws unconditionally.
 */
#include <stdexcept>

#include "sim/serial_side.hpp"

namespace kalto::sim {

std::shared_ptr<void> StartSerialSide(ScaleSim&, int32_t, const std::string&, std::shared_ptr<WireObserver>) {
    throw std::runtime_error("the serial side needs pseudo-terminals, which this system lacks");
}

}  // namespace kalto::sim
