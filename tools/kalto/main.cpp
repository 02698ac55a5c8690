// kalto: push items, hotkeys, messages and nutrition to label scales; pull sales, items and
// messages; read the weight; raw frames. `kalto --help` lists the commands.
#include <cstdlib>
#include <iostream>

#include "platform/console.hpp"
#include "tools/kalto/app.hpp"

int main(int argc, char** argv) {
    kalto::CatchInterrupts();  // Ctrl-C ends a push or pull after the exchange under way
    return kalto::cli::RunKalto(argc, argv, std::cout, std::cerr, std::getenv("KALTO_TARGET"));
}
