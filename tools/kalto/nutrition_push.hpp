#pragma once
// Nutrition pushes prepared from files: the nutrient table, and items' values (sent after the
// table when one is given, so that its units scale them).
#include <string>

#include "tools/kalto/command_shapes.hpp"

namespace kalto::cli {

PreparedPush PrepareNutritionTablePush(Context& ctx, const std::string& file, bool verify);
PreparedPush PrepareNutritionPush(Context& ctx, const std::string& file, const std::string& tableFile);

}  // namespace kalto::cli
