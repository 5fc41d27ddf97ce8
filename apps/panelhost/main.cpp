// panelhost: the command-line front of our panel host. Every command lives in
// the command library (cli.cpp), which the tests call in-process too.
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The command may leave what it built for the system to take back.
  return panelhost::run_cli(args, stdout, stderr, panelhost::AfterCommand::PROGRAM_ENDS);
}
