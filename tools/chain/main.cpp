// kalto-chain: the store agent and the head-office tool on their own (kalto agent / kalto hq).
#include <iostream>

#include "tools/chain/chain_commands.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return kalto::chain::RunChainCommand(args, std::cout, std::cerr);
}
