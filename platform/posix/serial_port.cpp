#include "platform/serial_port.hpp"

namespace kalto {

SerialPort::SerialPort() : handle(-1) {}
SerialPort::~SerialPort() { Close(); }

void SerialPort::Open(const std::string& name) { throw SerialError("serial port " + name + " cannot be opened"); }
void SerialPort::Close() { handle = -1; }
bool SerialPort::IsOpen() const { return handle != -1; }
void SerialPort::SetSpeed(int32_t baud) { speed = baud; }

}  // namespace kalto
