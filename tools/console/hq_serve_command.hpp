#pragma once
// "kalto hq serve": the head office's dashboard's command line; "kalto hq serve add-user" makes a login.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace kalto::console {

constexpr char HqServeSummary[] = "the head office's dashboard in a web browser";

// args: the words after "kalto hq" ("serve", ...). Waits for SIGINT or SIGTERM itself.
int RunHqServeCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace kalto::console
