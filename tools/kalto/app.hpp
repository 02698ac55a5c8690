#pragma once
// The whole tool as one call, so that tests run it in-process with streams of their own.
#include <ostream>
#include <string>
#include <vector>

namespace kalto::cli {

// environmentTarget: the value of KALTO_TARGET (null when unset).
int RunKalto(int argc, const char* const* argv, std::ostream& out, std::ostream& err, const char* environmentTarget = nullptr);
int RunKalto(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const char* environmentTarget = nullptr);

}  // namespace kalto::cli
