// The command lines of `render`, `fly` and `serve`, read into what each
// command is asked to do. Each command's options are one table (command_options.h) in
// command_parsers.cpp.
//
// A reader that finds the line wrong prints the command's usage message on
// `err` and returns nothing; the command then exits with 2:
//   fly    "panelhost: unknown option X" and the usage line for an unknown
//          option or one without its value; the usage line alone for a
//          missing or second SCENARIO; "panelhost: --control-word wants a
//          16-bit number, not 'W'" for a control word that is not one
//   render "panelhost: render: what was wrong (try 'panelhost help')"
//   serve  "panelhost: serve: what was wrong (try 'panelhost help')"
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "live_server.h"
#include "scenario.h"

namespace panelhost::cli {

// `panelhost render --panel PANEL.cfg --out FRAME.png [--updates N] [--set TOKEN=VALUE]... [--gauges DIR]...`;
// both --panel and --out are needed.
struct RenderRequest {
  std::string panel_cfg;
  std::string frame;
  long updates = 1;                                    // 0 to 1000000
  std::vector<std::pair<std::uint32_t, double>> sets;  // host variables set before the first update
  std::vector<std::filesystem::path> gauge_folders;    // empty: the panel's default folders
};
std::optional<RenderRequest> read_render_arguments(const std::vector<std::string>& args, std::FILE* err);

// `panelhost fly SCENARIO [--out DIR] [--gauges DIR]... [--panels DIR]... [--no-report] [--control-word WORD]`.
// Without --out, the output goes to flight-output/NAME (NAME: the scenario's
// stem); without --panels, the panel folders are the ':'-separated folders
// of PANELHOST_PANEL_PATH.
struct FlyRequest {
  std::filesystem::path scenario;
  flight::ScenarioOptions options;
};
std::optional<FlyRequest> read_fly_arguments(const std::vector<std::string>& args, std::FILE* err);

// `panelhost serve [--panel PANEL.cfg] [--gauges DIR]... [--aircraft cold|running|flight ALT IAS] [--port N]
// [--bind ADDR]`; see serve::ServeRequest for what is left to the server.
std::optional<serve::ServeRequest> read_serve_arguments(const std::vector<std::string>& args, std::FILE* err);

// `panelhost handbook --out DIR [--gauges DIR]...`: the gauge handbook of the
// modules engine_panel and autopilot_panel found in the --gauges folders (by
// default the build's or the installed ones beside the command).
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
int fly_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace panelhost::cli
