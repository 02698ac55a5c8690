#pragma once
// `kalto agent` and `kalto hq`: the command lines of the chain tools.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kalto::chain {

// args[0] is "agent" or "hq". Exit codes: 0 done, 1 failed (some result failed, a store
// offline), 2 usage, 3 bad input file, 4 no broker, 8 a local file could not be used.
int RunChainCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
bool IsChainCommand(const std::string& name);
// "agent" and "hq", each with its line for kalto --help.
std::vector<std::pair<std::string, std::string>> ChainCommandSummaries();

}  // namespace kalto::chain
