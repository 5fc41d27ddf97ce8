// panelhost: the command-line front of our panel host. The host's own
// commands live in the host library; `fly` adds the simulated aircraft.
#include <string>
#include <vector>

#include "cli.h"
#include "scenario.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "fly") return flight::fly_command(args, stdout, stderr);
  return panelhost::run_cli(args, stdout, stderr);
}
