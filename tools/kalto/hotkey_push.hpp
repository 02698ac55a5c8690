#pragma once
// A hotkey push prepared from a file: the pages it touches, each with its 84 keys.
#include <array>
#include <map>
#include <memory>
#include <string>

#include "tools/kalto/command_shapes.hpp"
#include "tools/kalto/push_support.hpp"

namespace kalto::cli {

struct HotkeyPlan {
    std::map<int32_t, std::array<int32_t, 84>> pages;  // page (0..2) to its keys' PLUs
    std::size_t count = 0;
};

HotkeyPlan MakeHotkeyPlan(const std::string& path);
PushStep HotkeyPushStep(std::shared_ptr<const HotkeyPlan> plan);
VerifyStep HotkeyVerifyStep(std::shared_ptr<const HotkeyPlan> plan);
PreparedPush PrepareHotkeyPush(Context& ctx, const std::string& file, bool verify);

}  // namespace kalto::cli
