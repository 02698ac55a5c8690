#pragma once
// A serial port taken exclusively by one link.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace kalto {

// The port cannot be opened or configured; the serial connect reports it as -3.
class SerialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SerialPort {
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    void Open(const std::string& name);  // throws SerialError
    void Close();                        // nothing when not open
    bool IsOpen() const;
    void SetSpeed(int32_t baud);         // takes effect at once on an open port
    int32_t Speed() const { return speed; }

private:
    intptr_t handle;
    int32_t speed = 9600;
};

}  // namespace kalto
