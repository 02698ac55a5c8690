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

// The first line of text that starts with `start`, "" when none does.
inline std::string LineOf(const std::string& text, const std::string& start) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0) return line;
    return "";
}

inline HqRun Hq(const std::string& config, std::vector<std::string> args) {
    args.insert(args.begin(), {"hq", "--config", config});
    std::ostringstream out, err;
    const int code = chain::RunChainCommand(args, out, err);
    return {code, out.str(), err.str()};
}

}  // namespace kalto::test
