// kalto: push items, hotkeys, messages and nutrition to label scales; pull sales, items and
// messages; read the weight; raw frames. `kalto --help` lists the commands.
#include <iostream>

#include "tools/kalto/app.hpp"

int main(int argc, char** argv) { return kalto::cli::RunKalto(argc, argv, std::cout, std::cerr); }
