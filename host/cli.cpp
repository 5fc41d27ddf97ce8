#include "cli.h"

#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>

#include "inventory.h"
#include "panel.h"
#include "script.h"

namespace panelhost {

namespace {

const char* const USAGE =
    "usage: panelhost COMMAND ...\n"
    "\n"
    "commands:\n"
    "  inspect MODULE   list the module's gauges: name, header version, size in mm,\n"
    "                   root bitmap, elements, mouse areas, gauge callback, help id\n"
    "  run SCRIPT       operate gauges by a panel script (a file, or - for standard\n"
    "                   input); commands: load, place, remove, set, update, click,\n"
    "                   press, move, release, show, events, ignore-event,\n"
    "                   expect-event, expect-no-events, expect-text, expect-value, expect-hidden,\n"
    "                   expect-shown, render, echo (see host/script.h)\n"
    "  help             show this text\n";

int inspect(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  if (args.size() != 1) {
    std::fprintf(err, "panelhost: inspect takes one module path\n");
    return 2;
  }
  std::string table = format_inventory(inspect_module(args[0]));
  std::fputs(table.c_str(), out);
  return 0;
}

int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  if (args.size() != 1) {
    std::fprintf(err, "panelhost: run takes one script path (or - for standard input)\n");
    return 2;
  }
  std::ostringstream text;
  if (args[0] == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream file(args[0]);
    if (!file) {
      std::fprintf(err, "panelhost: cannot read script '%s'\n", args[0].c_str());
      return 1;
    }
    text << file.rdbuf();
  }
  return run_script(text.str(), args[0] == "-" ? "<stdin>" : args[0], out, err);
}

}  // namespace

int run_cli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  if (args.empty()) {
    std::fputs(USAGE, err);
    return 2;
  }
  const std::string& command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  try {
    if (command == "inspect") return inspect(rest, out, err);
    if (command == "run") return run(rest, out, err);
    if (command == "help" || command == "--help" || command == "-h") {
      std::fputs(USAGE, out);
      return 0;
    }
    std::fprintf(err, "panelhost: unknown command '%s' (try 'panelhost help')\n", command.c_str());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(err, "panelhost: %s\n", error.what());
    return 1;
  }
}

}  // namespace panelhost
