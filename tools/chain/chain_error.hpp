#pragma once
// The one error type of the chain tools: a line for the operator, never a secret.
#include <stdexcept>
#include <string>

namespace kalto::chain {

class ChainError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace kalto::chain
