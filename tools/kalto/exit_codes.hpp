#pragma once
// Exit codes of kalto, one per class of failure, and the error that carries one up to main.
#include <stdexcept>
#include <string>

namespace kalto::cli {

enum class Exit : int {
    Ok = 0,
    Failed = 1,         // the scale answered but an operation did not complete
    Usage = 2,          // bad command line
    BadInput = 3,       // an input file is missing or invalid; nothing was sent
    NoAnswer = 4,       // the scale did not answer
    Refused = 5,        // the scale refused (a wrong login code, a command it does not know)
    Mismatch = 6,       // --verify found differences
    Partial = 7,        // fleet: some scales failed
    LocalError = 8,     // a local file or port could not be opened or written
    Interrupted = 130,  // Ctrl-C: the work stopped after the exchange under way
};

// One line for the person at the terminal, and the class it exits with.
class CliError : public std::runtime_error {
public:
    CliError(Exit code, const std::string& message) : std::runtime_error(message), code_(code) {}
    Exit Code() const { return code_; }

private:
    Exit code_;
};

}  // namespace kalto::cli
