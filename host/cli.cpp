/*
 * Runs the panelhost command line: the first argument picks inspect, run or help, and the
 * remaining arguments go to that command. inspect prints a module's gauge inventory, or a Windows
 * module's bitmaps or exports. run reads a panel script from a file or standard input and passes
 * its text to run_script. Misused arguments return 2, while failures and exceptions return 1 with
 * a message on err.
 */
#include "cli.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "gau_inventory.h"
#include "gau_listing.h"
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
    "                   root bitmap, elements, mouse areas, gauge callback, help id;\n"
    "                   a 32-bit Windows module (.gau) is read from the file alone\n"
    "  inspect --resources FILE.gau\n"
    "                   list the module's bitmaps: number, width x height, bit depth\n"
    "  inspect --exports FILE.gau\n"
    "                   list the module's exports and the functions it imports\n"
    "  run SCRIPT       operate gauges by a panel script (a file, or - for standard\n"
    "                   input); commands: load, place, remove, set, update, click,\n"
    "                   press, move, release, show, events, ignore-event,\n"
    "                   expect-event, expect-no-events, expect-text, expect-value, expect-hidden,\n"
    "                   expect-shown, render, echo (see host/script.h)\n"
    "  help             show this text\n";

int inspect(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const bool resources = args.size() == 2 && args[0] == "--resources";
  const bool exports = args.size() == 2 && args[0] == "--exports";
  // Accepts one argument not starting with "--", or one of the two flags followed by a path; a
  // bare "inspect --exports" has one argument starting with "--" and is rejected.
  if (!(args.size() == 1 && args[0].rfind("--", 0) != 0) && !resources && !exports) {
    std::fprintf(err, "panelhost: inspect takes one module path, after --resources or --exports for a .gau\n");
    return 2;
  }
  // In each accepted form the module path is the last argument.
  const std::string& path = args.back();
  // A Windows module is known by its content, whatever its name.
  const bool windows = looks_like_windows_module(path);
  std::string text;
  if (resources || exports) {
    if (!windows) {
      // Tells an existing file without an MZ header apart from a missing path; run_cli reports the
      // throw and returns 1.
      throw HostError(std::filesystem::is_regular_file(path) ? path + " is not a 32-bit Windows module (no MZ header)"
                                                             : "cannot read " + path + ": no such file");
    }
    const PeImage image = PeImage::read_file(path);
    text = resources ? format_gau_resources(image) : format_gau_exports(image);
  } else {
    // The content check, not the extension, decides whether the file is parsed as a .gau or as a
    // module.
    text = format_inventory(windows ? inspect_gau(path) : inspect_module(path));
  }
  std::fputs(text.c_str(), out);
  return 0;
}

int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  if (args.size() != 1) {
    std::fprintf(err, "panelhost: run takes one script path (or - for standard input)\n");
    return 2;
  }
  std::ostringstream text;
  if (args[0] == "-") {
    // The whole script is read before any command runs, so run_script gets it as one string.
    text << std::cin.rdbuf();
  } else {
    std::ifstream file(args[0]);
    if (!file) {
      std::fprintf(err, "panelhost: cannot read script '%s'\n", args[0].c_str());
      return 1;
    }
    text << file.rdbuf();
  }
  // "<stdin>" names standard input in run_script's messages.
  return run_script(text.str(), args[0] == "-" ? "<stdin>" : args[0], out, err);
}

}  // namespace

int run_cli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  if (args.empty()) {
    std::fputs(USAGE, err);
    return 2;
  }
  const std::string& command = args[0];
  // The command word is dropped, so inspect and run see only their own arguments.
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
