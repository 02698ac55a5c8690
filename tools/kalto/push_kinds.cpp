// The kinds of data "fleet push" takes; each family's push adds its kind here.
#include <CLI/CLI.hpp>

#include "tools/kalto/fleet.hpp"

namespace kalto::cli {

void AddFleetPushKinds(CLI::App&, Context&) {}

}  // namespace kalto::cli
