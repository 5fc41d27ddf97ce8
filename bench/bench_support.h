// What the benchmarks share: the default panel as the build lays it out, with
// its modules found where the build put them.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "scene/panel_scene.h"

namespace bench {

inline std::filesystem::path default_panel_cfg() {
  return std::filesystem::path(PANELS_BUILD_DIR) / "turboprop/panel.cfg";
}

inline std::vector<std::filesystem::path> module_folders() {
  return {std::filesystem::path(ENGINE_PANEL_PATH).parent_path(),
          std::filesystem::path(AUTOPILOT_PANEL_PATH).parent_path()};
}

// The default panel: all 14 gauges placed, modules loaded, artwork read.
inline std::unique_ptr<panelhost::PanelScene> default_panel() {
  const std::vector<std::filesystem::path> folders = module_folders();
  return std::make_unique<panelhost::PanelScene>(default_panel_cfg(),
                                                 std::vector<panelhost::GaugeFolder>(folders.begin(), folders.end()));
}

}  // namespace bench
