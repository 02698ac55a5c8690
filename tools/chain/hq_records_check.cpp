#include "tools/chain/hq_records_check.hpp"

#include <sstream>

#include "tools/chain/chain_error.hpp"
#include "tools/kalto/push_kinds.hpp"

namespace kalto::chain {

void CheckRecordsFile(JobKind kind, const std::string& path, const std::string& settingsPath, std::ostream& notes) {
    std::ostringstream unused;
    cli::Context ctx(unused, notes);
    ctx.settingsPath = settingsPath;
    try {
        const cli::CheckOptions options = cli::CheckOptionsFor(ctx);
        switch (kind) {
            case JobKind::Items: cli::PreparePluPush(ctx, path, options); break;
            case JobKind::Hotkeys: cli::PrepareHotkeyPush(ctx, path, options); break;
            case JobKind::Messages: cli::PrepareMessagePush(ctx, path, options); break;
            case JobKind::NutritionTable: cli::PrepareNutritionTablePush(ctx, path, options); break;
            case JobKind::Nutrition: cli::PrepareNutritionPush(ctx, path, "", options); break;
            default: break;
        }
    } catch (const cli::CliError& e) {
        std::string text = e.what();
        const std::string sent = "nothing was sent: fix the file and run the command again";
        const auto at = text.rfind(sent);
        if (at != std::string::npos) text.replace(at, sent.size(), "nothing was published: fix the file and push again");
        throw ChainError(text, Failure::Input);
    }
}

}  // namespace kalto::chain
