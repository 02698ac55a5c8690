// The kinds of data "fleet push" takes; each family's push adds its kind here.
#include <CLI/CLI.hpp>

#include "tools/kalto/fleet.hpp"
#include "tools/kalto/hotkey_push.hpp"
#include "tools/kalto/plu_push.hpp"

namespace kalto::cli {

void AddFleetPushKinds(CLI::App& push, Context& ctx) {
    AddFleetPushKind(push, ctx, "plu", "items from a JSON array or CSV file", [](Context& c, const std::string& file, bool verify) {
        auto plan = std::make_shared<const PluPlan>(MakePluPlan(c, file, verify));
        const std::string summary = std::to_string(plan->count) + " items";
        const PushStep step = PluPushStep(plan);
        const VerifyStep check = verify ? PluVerifyStep(plan) : VerifyStep{};
        return ScaleJob([=](ScaleSession& s) { return PushOnSession(s, summary, step, check); });
    });
    AddFleetPushKind(push, ctx, "hotkeys", "key assignments from a file of Key,PLU records",
                     [](Context&, const std::string& file, bool verify) {
                         auto plan = std::make_shared<const HotkeyPlan>(MakeHotkeyPlan(file));
                         const std::string summary = std::to_string(plan->count) + " keys";
                         const PushStep step = HotkeyPushStep(plan);
                         const VerifyStep check = verify ? HotkeyVerifyStep(plan) : VerifyStep{};
                         return ScaleJob([=](ScaleSession& s) { return PushOnSession(s, summary, step, check); });
                     });
}

}  // namespace kalto::cli
