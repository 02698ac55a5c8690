#pragma once
// The whole tool as one call, so that tests run it in-process with streams of their own.
#include <ostream>
#include <string>
#include <vector>

namespace kalto::cli {

int RunKalto(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
int RunKalto(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kalto::cli
