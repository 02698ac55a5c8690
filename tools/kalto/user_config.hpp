#pragma once
// The user's defaults: a file of "key = value" lines ('#' starts a comment) at
// $XDG_CONFIG_HOME/kalto/config (~/.config/kalto/config) or %APPDATA%\kalto\config, or where
// KALTO_CONFIG names. What the command line gives wins; KALTO_TARGET wins over `target`.
//   target = udp:192.168.1.50          settings = /etc/kalto/store.ini
//   codepage = latin1                   retries = 3          retry-interval = 1000
//   lock-wait = 30                      format = csv (a pull to stdout or to a file of no known extension)
#include <map>
#include <string>

namespace CLI {
class App;
}

namespace kalto::cli {

struct Context;

struct UserConfig {
    std::string path;                           // "" when there is none
    std::map<std::string, std::string> values;  // by key
    std::map<std::string, int> lines;           // where each key stands
};

// The file named by `named` (KALTO_CONFIG) or found in the user's folder; an empty config when
// there is none. Throws CliError(Usage) naming the line of a key kalto does not know, a line
// without '=' or a key given twice.
UserConfig ReadUserConfig(const char* named);

// Puts the values into ctx where the parsed command line gave none; throws CliError(Usage)
// naming the file and line of a value that is no good.
void ApplyUserConfig(const UserConfig& config, const CLI::App& app, Context& ctx);

}  // namespace kalto::cli
