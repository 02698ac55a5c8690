// kalto: push items, hotkeys, messages and nutrition to label scales; pull sales, items and
// messages; read the weight; raw frames. `kalto --help` lists the commands. With the chain
// tools built, `kalto agent` and `kalto hq` run the store agent and the head-office tool.
#include <cstdlib>
#include <iostream>

#include "platform/console.hpp"
#include "tools/kalto/app.hpp"
#ifdef KALTO_WITH_CHAIN
#include "tools/chain/chain_commands.hpp"
#endif
#ifdef KALTO_WITH_CONSOLE
#include "tools/console/serve_command.hpp"
#endif
#ifdef KALTO_WITH_HQ_WEB
#include "tools/console/hq_serve_command.hpp"
#endif

int main(int argc, char** argv) {
    std::vector<kalto::cli::OtherCommand> others;
#ifdef KALTO_WITH_CONSOLE
    if (argc > 1 && std::string(argv[1]) == "serve")
        return kalto::console::RunServeCommand(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout,
                                               std::cerr);
    if (argc > 2 && std::string(argv[1]) == "help" && std::string(argv[2]) == "serve") {
        std::vector<std::string> words(argv + 2, argv + argc);  // kalto help serve add-user
        words.push_back("--help");
        return kalto::console::RunServeCommand(words, std::cin, std::cout, std::cerr);
    }
    others.push_back({"serve", kalto::console::ServeSummary});
#endif
#ifdef KALTO_WITH_HQ_WEB
    if (argc > 2 && std::string(argv[1]) == "hq" && std::string(argv[2]) == "serve")
        return kalto::console::RunHqServeCommand(std::vector<std::string>(argv + 2, argv + argc), std::cin, std::cout,
                                                 std::cerr);
#endif
#ifdef KALTO_WITH_CHAIN
    // They wait for SIGINT and SIGTERM themselves (a service's stop).
    if (argc > 1 && kalto::chain::IsChainCommand(argv[1]))
        return kalto::chain::RunChainCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    if (argc > 2 && std::string(argv[1]) == "help" && kalto::chain::IsChainCommand(argv[2])) {
        std::vector<std::string> words(argv + 2, argv + argc);  // "hq push": the subcommand's own page
        words.push_back("--help");
        return kalto::chain::RunChainCommand(words, std::cout, std::cerr);
    }
    for (auto& [name, summary] : kalto::chain::ChainCommandSummaries()) others.push_back({name, summary});
#endif
    kalto::CatchInterrupts();  // Ctrl-C ends a push or pull after the exchange under way
    return kalto::cli::RunKalto(argc, argv, std::cout, std::cerr, std::getenv("KALTO_TARGET"), others);
}
