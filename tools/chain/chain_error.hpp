#pragma once
// The one error type of the chain tools: a line for the operator, never a secret, and the
// class of failure the command line exits with.
#include <stdexcept>
#include <string>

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

}  // namespace kalto::chain
