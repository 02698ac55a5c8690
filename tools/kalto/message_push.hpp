#pragma once
// A message push prepared from a file, for the single push and the fleet.
#include <string>

#include "tools/kalto/command_shapes.hpp"

namespace kalto::cli {

PreparedPush PrepareMessagePush(Context& ctx, const std::string& file, bool verify);

}  // namespace kalto::cli
