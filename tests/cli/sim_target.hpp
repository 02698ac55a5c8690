#pragma once
// The flags that point the kalto tool at a test simulator over UDP, with short waits and one
// retry, so a silent scale fails fast.
#include <string>
#include <vector>

#include "support/sim_fixture.hpp"

namespace kalto::test {

inline std::vector<std::string> At(const SimScale& sim, std::vector<std::string> args) {
    std::vector<std::string> all = {"--udp", sim.Address(), "--port", std::to_string(sim.Port()), "--retry-interval",
                                    "60",    "--retries",   "1"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

}  // namespace kalto::test
