// The panelhost commands, callable from tests as from the command line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace panelhost {

// Runs one command line (without the program name); returns the exit status.
int run_cli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace panelhost
