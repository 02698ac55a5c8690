// The kinds of data "fleet push" takes, prepared as the single pushes prepare them.
#include <CLI/CLI.hpp>

#include "tools/kalto/fleet.hpp"
#include "tools/kalto/hotkey_push.hpp"
#include "tools/kalto/message_push.hpp"
#include "tools/kalto/nutrition_push.hpp"
#include "tools/kalto/plu_push.hpp"

namespace kalto::cli {

void AddFleetPushKinds(CLI::App& push, Context& ctx) {
    AddFleetPushKind(push, ctx, "plu", "items from a JSON array or CSV file", true, PreparePluPush);
    AddFleetPushKind(push, ctx, "hotkeys", "key assignments from a file of Key,PLU records", true, PrepareHotkeyPush);
    AddFleetPushKind(push, ctx, "messages", "label messages from a file of Number,MsgText records", true, PrepareMessagePush);
    AddFleetPushKind(push, ctx, "nutrition-table", "the nutrient table", false, PrepareNutritionTablePush);
    auto tableFile = std::make_shared<std::string>();
    AddFleetPushKind(push, ctx, "nutrition", "items' nutrition values", false,
                     [tableFile](Context& c, const std::string& file, bool) { return PrepareNutritionPush(c, file, *tableFile); })
        ->add_option("--table", *tableFile, "send this nutrient table first; its units scale the values");
}

}  // namespace kalto::cli
