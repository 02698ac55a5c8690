#pragma once
// The one error type of the chain tools: a line for the operator, never a secret, and the
// class of failure the command line exits with. The classes map once to kalto's exit codes
// (tools/kalto/exit_codes.hpp), and kalto's own errors, where the head office runs kalto's file
// work (a records file checked, a sales file written), map once to the classes. A scale's
// failure is no ChainError: it is the result of that scale (tools/kalto/scale_failure.hpp).
#include <stdexcept>
#include <string>

#include "tools/kalto/exit_codes.hpp"

namespace kalto::chain {

enum class Failure {
    Input,   // a configuration, secret or records file is missing or not right
    Broker,  // no connection to the broker, or it did not acknowledge
    Local,   // a local file or database could not be written
};

class ChainError : public std::runtime_error {
public:
    explicit ChainError(const std::string& message, Failure kind = Failure::Input)
        : std::runtime_error(message), kind_(kind) {}
    Failure Kind() const { return kind_; }

private:
    Failure kind_;
};

// The exit code of a chain command that failed so: 3 input, 8 local, and 4 for the broker (the
// code of a scale that does not answer).
inline cli::Exit ExitFor(Failure kind) {
    switch (kind) {
        case Failure::Broker: return cli::Exit::NoAnswer;
        case Failure::Local: return cli::Exit::LocalError;
        case Failure::Input: break;
    }
    return cli::Exit::BadInput;
}

// The class of a failure of kalto's file work: a local file that could not be written is local,
// anything else (a bad file, a bad option, a check that could not be made) is the input's.
inline Failure FailureFor(cli::Exit code) { return code == cli::Exit::LocalError ? Failure::Local : Failure::Input; }

}  // namespace kalto::chain
