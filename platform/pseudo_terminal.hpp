#pragma once
// A pseudo-terminal pair for the simulated scale's serial side (POSIX only): the scale reads and
// writes the master; a host opens the slave path as its serial port. The slave stays open here
// too, so the line survives a host closing and reopening it, and its current speed can be read.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kalto {

class PseudoTerminal {
public:
    PseudoTerminal();  // throws std::runtime_error
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& SlavePath() const { return slavePath; }
    // The speed the host set on the line last (0 when not one of the usual rates).
    int32_t LineSpeed() const;
    // Waits up to timeoutMs for bytes from the host or Wake(); true when bytes can be read.
    bool WaitReadable(int32_t timeoutMs);
    std::size_t Read(std::span<uint8_t> buffer);
    void Write(std::span<const uint8_t> bytes);
    // Ends a WaitReadable in progress (from another thread).
    void Wake();
    // Hangs the line up for the host, as a far end that goes away: the master and this side's
    // own slave are closed. Later reads and writes do nothing.
    void CloseMaster();

private:
    int master = -1;
    int slave = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::string slavePath;
};

}  // namespace kalto
