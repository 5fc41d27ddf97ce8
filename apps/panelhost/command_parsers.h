// The command lines of every command, read into what each command is asked
// to do. Each command's options are one table (command_options.h) in its
// own file, options_*.cpp, beside its reader; command_parsers.cpp describes
// the commands for the help, the man page and the completion (command_help.h).
//
// A reader that finds the line wrong prints one line on `err` and returns
// nothing; the command then exits with 2. Every command words it the same way:
//   panelhost: COMMAND: unknown option '-x' (try 'panelhost help COMMAND')
//   panelhost: COMMAND: --out needs a value (try 'panelhost help COMMAND')
//   panelhost: COMMAND: unexpected argument 'b' (try 'panelhost help COMMAND')
//   panelhost: COMMAND: what the option's value lacks (try 'panelhost help COMMAND')
// `--help` and `-h` are answered before a line is read (asks_for_help).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli.h"
#include "live_server.h"
#include "runtime/meanings.h"
#include "scenario.h"

namespace panelhost::cli {

// Whether `panelhost COMMAND ARGS...` asks for the command's help: --help or
// -h where an option may stand (not as an option's value).
bool asks_for_help(std::string_view command, const std::vector<std::string>& args);

// `panelhost inspect [--resources|--exports] MODULE`, or `panelhost inspect
// PANEL.cfg [--gauges DIR]... [--strict]` (a file named *.cfg, in any case).
struct InspectRequest {
  std::string module;
  bool resources = false;                            // the bitmaps of a .gau
  bool exports = false;                              // the exports and imports of a .gau
  std::vector<std::filesystem::path> gauge_folders;  // a panel's; empty: the panel's default folders
  bool strict = false;                               // a panel's missing module is an error
};
// Whether inspect's operand is a panel: a file named *.cfg in any case (a
// module is never called that).
bool names_panel_file(const std::string& path);
std::optional<InspectRequest> read_inspect_arguments(const std::vector<std::string>& args, std::FILE* err);

// `panelhost run SCRIPT [--gauges DIR]...`: SCRIPT "-" is standard input, and
// a word of one dash ("-x") is a path, not an option.
struct RunRequest {
  std::string script;
  std::vector<std::filesystem::path> gauge_folders;
};
std::optional<RunRequest> read_run_arguments(const std::vector<std::string>& args, std::FILE* err);

// `panelhost help [COMMAND]`: the command asked about, empty for the overview.
std::optional<std::string> read_help_arguments(const std::vector<std::string>& args, std::FILE* err);

// `panelhost render --out FRAME.png [--panel PANEL.cfg] [--updates N] [--set TOKEN=VALUE]... [--gauges DIR]...
// [--light day|dusk|night] [--strict]`;
// without --panel, the program's own panel (own_folders.h).
struct RenderRequest {
  std::string panel_cfg;  // empty: the program's own panel
  std::string frame;
  long updates = 1;                                    // 0 to 1000000
  std::vector<std::pair<std::uint32_t, double>> sets;  // host variables set before the first update
  std::vector<std::filesystem::path> gauge_folders;    // empty: the panel's default folders
  panelhost::AmbientLight light = panelhost::AmbientLight::DAY;
  bool strict = false;  // a missing module is an error, not placeholders
};
std::optional<RenderRequest> read_render_arguments(const std::vector<std::string>& args, std::FILE* err);

// `panelhost fly SCENARIO [--out DIR] [--gauges DIR]... [--panels DIR]... [--no-report] [--control-word WORD]
// [--strict]`.
// Without --out, the output goes to flight-output/NAME (NAME: the scenario's
// stem); without --panels, the panel folders are the ':'-separated folders
// of PANELHOST_PANEL_PATH (fly_command adds the program's own when there
// are none either).
struct FlyRequest {
  std::filesystem::path scenario;
  flight::ScenarioOptions options;
};
std::optional<FlyRequest> read_fly_arguments(const std::vector<std::string>& args, std::FILE* err);

// `panelhost serve [--panel PANEL.cfg] [--gauges DIR]... [--aircraft cold|running|flight ALT IAS] [--port N]
// [--bind ADDR] [--strict]`; see serve::ServeRequest for what is left to the server.
std::optional<serve::ServeRequest> read_serve_arguments(const std::vector<std::string>& args, std::FILE* err);

// `panelhost handbook --out DIR [--gauges DIR]...`: the gauge handbook of the
// modules engine_panel and autopilot_panel found in the --gauges folders (by
// default the program's own module folders, own_folders.h).
struct HandbookRequest {
  std::filesystem::path out;
  std::vector<std::filesystem::path> gauge_folders;
};
std::optional<HandbookRequest> read_handbook_arguments(const std::vector<std::string>& args, std::FILE* err);
// Reads the line, writes the handbook and says what it wrote; 2 for a wrong line.
int handbook_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// `panelhost fly ...` (args without the command's name): reads the line,
// flies the scenario and prints its failure line. 0 when the flight held,
// 1 when it failed, 2 for a wrong command line.
int fly_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
                AfterCommand after = AfterCommand::CONTINUES);

}  // namespace panelhost::cli
