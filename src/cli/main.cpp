// SPDX-License-Identifier: GPL-3.0-or-later
#include <iostream>
#include <string_view>
#include <vector>

#include "CliCommands.h"

// Skips argv[0], the program name, and leaves unsynchronized streams buffering independently of C
// stdio.
int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return qn::RunCli(args, std::cout, std::cerr);
}
