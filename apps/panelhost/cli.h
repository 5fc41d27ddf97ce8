// The panelhost commands, callable from tests as from the command line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace panelhost {

// What the caller does once the command is done: goes on (tests, which run
// many commands in one process), or ends the program (the executable).
enum class AfterCommand { CONTINUES, PROGRAM_ENDS };

// Runs one command line (without the program name); returns the exit status.
// Before a program's end a command may leave what it built for the system to
// take back, rather than take it apart piece by piece.
int run_cli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
            AfterCommand after = AfterCommand::CONTINUES);

}  // namespace panelhost
