// The serial channel's retry loops. The serial port itself is not built yet: opening a port
// fails (the serial connect answers -3), so these loops are never reached with an open port.
#include "link/corvo_comm.hpp"

namespace kalto {

bool TCorvoComm::SerialTransmitFrame(int32_t) { return false; }
bool TCorvoComm::SerialRequestExchange() { return false; }
bool TCorvoComm::SerialLogin() { return false; }

}  // namespace kalto
