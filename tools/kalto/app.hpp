#pragma once
// The whole tool as one call, so that tests run it in-process with streams of their own.
#include <ostream>
#include <string>
#include <vector>

namespace kalto::cli {

// A command of the kalto program that runs outside RunKalto, with a command line of its own
// (kalto agent, kalto hq: services). The help lists it with its summary.
struct OtherCommand {
    std::string name;
    std::string summary;
};

// environmentTarget: the value of KALTO_TARGET (null when unset).
int RunKalto(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
             const char* environmentTarget = nullptr, const std::vector<OtherCommand>& others = {});
int RunKalto(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const char* environmentTarget = nullptr);

}  // namespace kalto::cli
