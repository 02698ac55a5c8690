/*
 * Takes the user's defaults in two stages. ReadUserConfig finds the file and checks only its form,
 * keeping each value with its line number. ApplyUserConfig needs a parsed command line, since it
 * asks the app which options were given; it then checks the values and puts them into the Context,
 * using the kept line numbers in its errors.
 */
#include "tools/kalto/user_config.hpp"

#include <CLI/CLI.hpp>
#include <fstream>

#include "codec/scale_code_page.hpp"
#include "platform/user_folders.hpp"
#include "tools/kalto/context.hpp"
#include "tools/kalto/file_paths.hpp"
#include "tools/kalto/record_output.hpp"
#include "tools/kalto/text_utils.hpp"

namespace kalto::cli {
namespace {

// ApplyUserConfig looks up "--" plus the key for all but target and format, so the others must be
// spelled like their options. A new key also needs a branch there, or its value is accepted and
// dropped.
const std::vector<std::string> Keys = {"target", "settings", "codepage", "retries", "retry-interval", "lock-wait", "format"};

std::string DefaultPath() {
    const std::string folder = UserConfigFolder();
    return folder.empty() ? "" : InFolder(InFolder(folder, "kalto"), "config");
}

}  // namespace

UserConfig ReadUserConfig(const char* named) {
    UserConfig config;
    // An empty KALTO_CONFIG counts as unset and leads to the default path.
    const bool given = named && *named;
    config.path = given ? named : DefaultPath();
    if (config.path.empty()) return config;
    std::ifstream in(config.path);
    if (!in) {
        if (given)
            throw CliError(Exit::Usage,
                           WhyUnreadable(config.path, "the config file (KALTO_CONFIG) ").value_or("cannot read " + config.path));
        config.path.clear();  // no file of defaults: none are wanted
        return config;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Cuts at the first '#' even inside a value, so no value can contain one.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        if (Trim(line).empty()) continue;
        const auto where = [&] { return config.path + " line " + std::to_string(number) + ": "; };
        const auto equals = line.find('=');
        if (equals == std::string::npos) throw CliError(Exit::Usage, where() + "expected key = value");
        // Split at the first '=', so a value may contain more of them. Only the key is put in
        // lower case.
        const std::string key = Lower(Trim(line.substr(0, equals)));
        if (std::find(Keys.begin(), Keys.end(), key) == Keys.end()) {
            const std::string near = NearestName(key, Keys);
            throw CliError(Exit::Usage,
                           where() + "no key '" + key + "'" + (near.empty() ? "" : "; did you mean '" + near + "'?"));
        }
        // Checked before storing, while lines still holds the first place of the key.
        if (config.values.count(key))
            throw CliError(Exit::Usage, where() + key + " again (also on line " + std::to_string(config.lines[key]) + ")");
        config.values[key] = Trim(line.substr(equals + 1));
        config.lines[key] = number;
    }
    return config;
}

void ApplyUserConfig(const UserConfig& config, const CLI::App& app, Context& ctx) {
    // The map runs in key order, so with several bad values the one reported is the first by key,
    // not by line.
    for (const auto& [key, value] : config.values) {
        const std::string where = config.path + " line " + std::to_string(config.lines.at(key)) + " (" + key + "): ";
        const auto number = [&](int64_t low, int64_t high) {
            const auto n = ParseWholeNumber(value);
            if (!n || *n < low || *n > high)
                throw CliError(Exit::Usage, where + "\"" + value + "\" is no number from " + std::to_string(low) + " to " +
                                                std::to_string(high));
            // The range check comes first, and the bounds passed below all fit 32 bits, so the
            // cast loses nothing.
            return static_cast<int32_t>(*n);
        };
        const bool onTheLine = key != "target" && key != "format" && app.count("--" + key) > 0;
        // Skipped before any check: a bad retries line doesn't stop a run given --retries. Target
        // and format go into fields of their own and are checked regardless.
        if (onTheLine) continue;
        if (key == "target") {
            // Parsed only as a check, since the text itself is stored. The error is thrown anew to
            // add the line and to exit with Usage.
            try {
                (void)ParseTarget(value);
            } catch (const CliError& e) {
                throw CliError(Exit::Usage, where + e.what());
            }
            ctx.configTarget = value;
        } else if (key == "settings") {
            ctx.settingsPath = value;
        } else if (key == "codepage") {
            if (!ScaleCodePageNamed(value)) throw CliError(Exit::Usage, where + "give cp1252 or latin1");
            ctx.codePage = Lower(value);
        } else if (key == "retries") {
            ctx.retryCount = number(0, 10);
        } else if (key == "retry-interval") {
            ctx.retryInterval = number(1, 60000);
        } else if (key == "lock-wait") {
            ctx.lockWait = number(0, 86400);
        } else if (key == "format") {
            try {
                (void)ChooseFormat(value, "");
            } catch (const CliError& e) {
                throw CliError(Exit::Usage, where + e.what());
            }
            ctx.defaultFormat = value;
        }
    }
}

}  // namespace kalto::cli
