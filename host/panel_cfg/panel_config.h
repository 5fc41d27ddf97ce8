// The simulator's panel configuration file (`panel.cfg`): which windows the
// panel has, their backgrounds and design sizes, and which gauges stand where.
//
//   [Window Titles]
//   Window00=Main panel
//
//   [Window00]
//   file=background.bmp        background bitmap, relative to the file's folder
//   size_mm=1024,768           design size: gauge coordinates are given in it,
//                              and the background is scaled to it
//   position=7                 screen position, 0..8 (see panel_scene.h)
//   visible=1
//   gauge00=engine_panel!torque1, 10, 20, 200       module!gauge, x, y, width
//   gauge01=engine_panel!proprpm1, 220, 20, 200, 180    ... and height
//   gauge02=engine_panel!starters, 0, 300          x, y alone: the gauge's own size
//   gauge03=Sound!sound, 2, 2, 3, 3, ./Sound/x.ini  a parameter string after the
//                              height, kept as written (commas included)
//
// Files written for the simulator read as it reads them: section and key
// names are matched without regard to case, a UTF-8 byte-order mark at the
// start is read past, and of a gaugeNN repeated in a window the first counts
// (later ones are read past, as the platform's profile reader does). Module
// names are file names, which Windows matches without regard to case: the
// first spelling of a module in the file stands for every later one that
// differs in case only, and find_module_file finds the file in any case.
// Comments start with // or ; and run to the end of the line. Other sections
// ([Views], [Default View], [Color], ...) and other keys of a window (ident=,
// ...) are read past. A line that fits none of this is an error naming the
// file, the line and what was expected there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace panelhost {

struct PanelGaugeEntry {
  int number = 0;      // NN of gaugeNN
  std::string module;  // module name, without folder or extension
  std::string gauge;   // gauge name within the module
  int x = 0;           // in the window's design pixels
  int y = 0;
  std::optional<int> width;   // none: the gauge's own size (and height)
  std::optional<int> height;  // none: keep the gauge's own aspect
  std::string parameters;     // after the height, as written; empty when none
  int line = 0;               // where it stands in the file
};

struct PanelWindowEntry {
  int number = 0;     // NN of [WindowNN]
  std::string title;  // from [Window Titles], or empty
  std::string file;   // background bitmap as written, or empty
  std::optional<std::pair<int, int>> size_mm;
  int position = 0;
  bool visible = true;
  std::vector<PanelGaugeEntry> gauges;  // in file order
  int line = 0;                         // of the section header
};

struct PanelConfig {
  std::string origin;                     // the file's name as given, for messages
  std::filesystem::path folder;           // background files are relative to it
  std::vector<PanelWindowEntry> windows;  // in window-number order
};

// Parses configuration text; `origin` names it in messages ("ORIGIN:LINE:
// expected ..."). Throws HostError at the first malformed line.
PanelConfig parse_panel_config(const std::string& text, const std::string& origin);

// Reads and parses a file. Throws HostError when it cannot be read.
PanelConfig read_panel_config(const std::filesystem::path& path);

// The file MODULE + EXTENSION in `folder`, its name matched without regard to
// ASCII case as Windows matches file names: the exact spelling first, else the
// first in name order that differs in case only. Empty when there is none, and
// for a module name that is not a plain file name (folders are never reached).
std::filesystem::path find_module_file(const std::filesystem::path& folder, const std::string& module,
                                       const std::string& extension);

}  // namespace panelhost
