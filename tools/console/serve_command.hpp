#pragma once
// "kalto serve": the store console's command line; "kalto serve add-user" makes a login.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace kalto::console {

constexpr char ServeSummary[] = "the store console: scales, items and pushes in a web browser";

// args: the words after "kalto" ("serve", ...). Waits for SIGINT or SIGTERM itself.
int RunServeCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace kalto::console
