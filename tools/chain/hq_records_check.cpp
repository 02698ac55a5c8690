/*
 * Checks a records file by running the same preparation the direct push commands use, chosen by
 * job kind, and returns the prepared records as a JSON array. Notes go to the caller's stream, and
 * a CliError becomes a ChainError.
 */
#include "tools/chain/hq_records_check.hpp"

#include <sstream>

#include "tools/chain/chain_error.hpp"
#include "tools/kalto/push_kinds.hpp"

namespace kalto::chain {

nlohmann::json CheckRecordsFile(JobKind kind, const std::string& path, const std::string& settingsPath, std::ostream& notes,
                                const std::string& separator) {
    std::ostringstream unused;
    cli::Context ctx(unused, notes);
    ctx.settingsPath = settingsPath;
    ctx.separator = separator;
    try {
        const cli::CheckOptions options = cli::CheckOptionsFor(ctx);
        cli::PreparedPush prepared;
        switch (kind) {
            case JobKind::Items: prepared = cli::PreparePluPush(ctx, path, options); break;
            case JobKind::Hotkeys: prepared = cli::PrepareHotkeyPush(ctx, path, options); break;
            case JobKind::Messages: prepared = cli::PrepareMessagePush(ctx, path, options); break;
            case JobKind::NutritionTable: prepared = cli::PrepareNutritionTablePush(ctx, path, options); break;
            case JobKind::Nutrition: prepared = cli::PrepareNutritionPush(ctx, path, "", options); break;
            // A kind without records never opens the file and gives an empty array.
            default: break;
        }
        nlohmann::json records = nlohmann::json::array();
        // Going through text turns each record into a plain nlohmann::json value, whatever JSON
        // type the preparation holds.
        for (const auto& r : prepared.records) records.push_back(nlohmann::json::parse(r.dump()));
        return records;
    } catch (const cli::CliError& e) {
        std::string text = e.what();
        const std::string sent = "nothing was sent: fix the file and run the command again";
        // The last occurrence is the one replaced; a message without this advice passes unchanged.
        const auto at = text.rfind(sent);
        if (at != std::string::npos) text.replace(at, sent.size(), "nothing was published: fix the file and push again");
        throw ChainError(text, FailureFor(e.Code()));
    }
}

}  // namespace kalto::chain
