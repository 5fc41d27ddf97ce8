// Where panelhost finds the panel and the modules it brings, for `render`,
// `fly` and `serve` when the command line names none.
//
// Found from the executable's own place, in one of two shapes:
//   the build tree  <exe>/../panels/turboprop/panel.cfg, the modules in
//                   <exe>/../engine_panel and <exe>/../autopilot_panel
//   installed       <exe>/../share/panelhost/panels/turboprop/panel.cfg, the
//                   modules in <exe>/../lib/panelhost/{engine_panel,autopilot_panel}
// (the build tree when its panel.cfg is there, else the installed shape).
//
// A native module is code: it is loaded only from a folder the user names
// (--gauges, PANELHOST_MODULE_PATH, a panel's own ../gauges) or from these
// folders of the program itself, never from the current folder.
#pragma once

#include <filesystem>
#include <vector>

#include "scene/panel_scene.h"

namespace panelhost::cli {

struct OwnFolders {
  std::filesystem::path panels;                // holds turboprop/panel.cfg
  std::vector<std::filesystem::path> modules;  // engine_panel, autopilot_panel
  std::filesystem::path default_panel() const { return panels / "turboprop" / "panel.cfg"; }
};

// The folders beside the executable in `executable_folder`.
OwnFolders own_folders(const std::filesystem::path& executable_folder);
// The folders beside this program (/proc/self/exe); throws HostError when the
// program's own path is unknown.
OwnFolders own_folders();

// The module folders for `panel_cfg` when the command line gives none: those
// of PANELHOST_MODULE_PATH when it is set, the program's own for a panel in
// the program's own panel folder, else ../gauges beside the panel.
// (Where native modules are taken from each: see GaugeFolder.)
std::vector<GaugeFolder> gauge_folders_for(const std::filesystem::path& panel_cfg, const OwnFolders& own);

}  // namespace panelhost::cli
