#pragma once
// `kalto hq --config CONFIG ARGS...` in this process, as an operator types it.
#include <sstream>
#include <string>
#include <vector>

#include "tools/chain/chain_commands.hpp"

namespace kalto::test {

struct HqRun {
    int code;
    std::string out, err;
};

inline HqRun Hq(const std::string& config, std::vector<std::string> args) {
    args.insert(args.begin(), {"hq", "--config", config});
    std::ostringstream out, err;
    const int code = chain::RunChainCommand(args, out, err);
    return {code, out.str(), err.str()};
}

}  // namespace kalto::test
