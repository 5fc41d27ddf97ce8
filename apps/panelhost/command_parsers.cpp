// The commands' descriptions the help, the man page and the completion are
// made of, whether a line asks for help, and the line of `help` itself. Each
// command's option table and reader are in its own file (options_*.cpp).
#include "command_parsers.h"

#include <span>

#include "command_help.h"
#include "command_reading.h"

namespace panelhost::cli {

namespace {

// The `help` command has no options, so its request holds nothing; it only gives walk_options a
// type to run over an empty table, where any word of one or two dashes other than --help and -h is
// an unknown option.
struct HelpRequest {};

// Whether --help or -h stands where an option may: the line walked as the
// command walks it, on a request thrown away, however many operands it has.
template <class Request>
bool help_in(std::span<const Option<Request>> table, const std::vector<std::string>& args, bool dash_operands = false) {
  // Options found before --help are applied to this request and then thrown away, so a Request
  // must be default-constructible. A value an option refuses ends the walk first: `fly
  // --control-word x --help` stops at BAD_VALUE and is not a help request.
  Request scratch;
  std::vector<std::string> operands;
  // With `args.size()` as the limit the operand count can never pass it, so EXTRA_OPERAND cannot
  // hide a later --help: `fly a b --help` asks for help. A value is taken whatever it looks like,
  // so `fly --out --help` sets the output folder to "--help" and asks nothing.
  const auto fault = walk_options<Request>(args, table, scratch, operands, args.size(), dash_operands);
  // Only a HELP fault counts. In `fly -x --help` the walk stops at the unknown "-x", so this is
  // false and the reader reports the unknown option instead.
  return fault && fault->kind == OptionFault::HELP;
}

}  // namespace

// Prints a wrong command line as every command words it.
void wrong_line(std::string_view command, const std::string& what, std::FILE* err) {
  // The %.*s precision takes an int, and a string_view need not end in '\0', so the name is
  // printed by length, once in the message and once in the hint.
  const int n = static_cast<int>(command.size());
  std::fprintf(err, "panelhost: %.*s: %s (try 'panelhost help %.*s')\n", n, command.data(), what.c_str(), n,
               command.data());
}

// Built on the first call and kept for the rest of the program, so the references and pointers
// handed out by commands() and find_command stay valid. The order of the entries is the order of
// the overview. Render and handbook name --out as required, so the usage shows it without
// brackets.
const std::vector<CommandInfo>& commands() {
  static const std::vector<CommandInfo> all = {
      {"inspect",
       "MODULE",
       "list a module's gauges, its bitmaps or its exports",
       "List the module's gauges: name, header version, size in mm, root bitmap, elements, mouse areas,\n"
       "gauge callback, help id; then every mouse area with its box, its cursor by name and its help text.\n"
       "A 32-bit Windows module (.gau) is read from the file alone, never run;\n"
       "--resources and --exports, one at a time, take only such a module. Given a PANEL.cfg, load and place\n"
       "the panel as render does and list its gauges with their windows, lines and rectangles; a gauge\n"
       "of a module in no folder is listed as a placeholder (--gauges and --strict: a panel's only).\n",
       option_infos<InspectRequest>(inspect_options()),
       {}},
      {"run",
       "SCRIPT",
       "operate gauges by a panel script",
       "Operate gauges by a panel script, a file or - for standard input (a path may begin with one\n"
       "dash: -x is a script's path, -h asks for help). Its commands: load, place, remove, set, update,\n"
       "click, press, move, release, show, events, ignore-event, expect-event, expect-no-events,\n"
       "expect-text, expect-value, expect-hidden, expect-shown, render, echo. 'load NAME' finds NAME.so\n"
       "in the --gauges folders, else in the folders of PANELHOST_MODULE_PATH.\n",
       option_infos<RunRequest>(run_options()),
       {}},
      {"render",
       "",
       "draw a whole panel into a PNG picture",
       "Draw a whole panel with its artwork after N panel updates, host variables set first. Without\n"
       "--panel, the program's own panel. Modules are found as NAME.so, or NAME.gau run by emulation, in\n"
       "the --gauges folders, else in the folders of PANELHOST_MODULE_PATH, else in the program's own\n"
       "module folders for its own panel and in ../gauges beside any other PANEL.cfg (there only\n"
       "NAME.gau: a panel's folder never supplies native code). A module in none of the folders (another\n"
       "aircraft's) does not stop the panel: its gauges are drawn as labelled boxes where they stand, with\n"
       "one warning line per module; --strict makes it an error.\n",
       option_infos<RenderRequest>(render_options()),
       {"--out"}},
      {"fly",
       "SCENARIO",
       "fly a panel with the simulated aircraft by a scenario script",
       "Fly a panel with the simulated aircraft by a scenario script: snapshots, flight.csv, events.csv\n"
       "and a report page with plots in the output folder. 'panel NAME' looks in the --panels folders,\n"
       "else in those of PANELHOST_PANEL_PATH, else in the program's own; modules are found as for\n"
       "render.\n",
       option_infos<FlyRequest>(fly_options()),
       {}},
      {"serve",
       "",
       "fly a panel live in a browser",
       "Fly a panel live in a browser at 18 updates a second, with an inspector and a recorder of\n"
       "scenario scripts. Without --panel, the program's own panel; modules are found as for render.\n"
       "Ctrl-C stops it.\n",
       option_infos<serve::ServeRequest>(serve_options()),
       {}},
      {"handbook",
       "",
       "write the gauge handbook: pages and pictures of every gauge",
       "Write the gauge handbook into the output folder: index.html and a page per gauge of both modules\n"
       "with its pictures in its named states, its controls outlined with the key events each sends, and\n"
       "the host variables it reads, all found by driving the modules. Modules are found as\n"
       "engine_panel and autopilot_panel (.so, or .gau run by emulation) in the --gauges folders, else\n"
       "in the program's own module folders.\n",
       option_infos<HandbookRequest>(handbook_options()),
       {"--out"}},
      {"help",
       "[COMMAND]",
       "list the commands, or show one command's usage and options",
       "Without COMMAND, list the commands; with it, show the command's usage and options, as\n"
       "'panelhost COMMAND --help' does.\n",
       {},
       {}},
  };
  return all;
}

// Each command is walked with the same table and dash rule its reader uses, so help is recognised
// exactly where that reader would see an option. For run, "-x" is an operand, but the walk tests
// --help and -h before the dash rule, so `run -h` still asks for help. An unknown command name
// gives false.
bool asks_for_help(std::string_view command, const std::vector<std::string>& args) {
  if (command == "inspect") return help_in<InspectRequest>(inspect_options(), args);
  if (command == "run") return help_in<RunRequest>(run_options(), args, true);
  if (command == "render") return help_in<RenderRequest>(render_options(), args);
  if (command == "fly") return help_in<FlyRequest>(fly_options(), args);
  if (command == "serve") return help_in<serve::ServeRequest>(serve_options(), args);
  if (command == "handbook") return help_in<HandbookRequest>(handbook_options(), args);
  // With the empty table, `help fly` has one operand and no fault, so false; `help --help` is
  // true.
  if (command == "help") return help_in<HelpRequest>({}, args);
  return false;
}

std::optional<std::string> read_help_arguments(const std::vector<std::string>& args, std::FILE* err) {
  HelpRequest request;
  std::vector<std::string> operands;
  // At most one operand: `help fly render` prints "unexpected argument 'render'" and returns
  // nothing. The name is not checked against commands() here.
  if (!read_line<HelpRequest>("help", {}, args, request, operands, 1, err)) return std::nullopt;
  // An empty string, as opposed to nothing, means the line was right and asks for the overview.
  return operands.empty() ? std::string() : operands.front();
}

}  // namespace panelhost::cli
