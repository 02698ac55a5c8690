#pragma once
// Runs the kalto tool in-process and keeps what it printed.
#include <sstream>
#include <string>
#include <vector>

#include "tools/kalto/app.hpp"

namespace kalto::test {

struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

inline CliRun RunCli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    CliRun r;
    r.code = cli::RunKalto(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// The flags that point the tool at a test simulator, with short waits so silent scales fail fast.
inline std::vector<std::string> At(const std::string& address, std::vector<std::string> args, int32_t port = 5001) {
    std::vector<std::string> all = {"--udp", address, "--port", std::to_string(port), "--retry-interval", "60", "-q"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace kalto::test
