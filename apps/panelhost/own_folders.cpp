/*
 * Works out the program's own panel and module folders from where the executable lies, preferring
 * the build-tree layout when its panel.cfg is present. It also picks the module folders for a
 * given panel: the default lookup whenever PANELHOST_MODULE_PATH is set and non-empty, the
 * program's own modules when the panel lives in the program's panel folder, and the default lookup
 * otherwise.
 */
#include "own_folders.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "scene/panel_scene.h"
#include "runtime/panel.h"

namespace panelhost::cli {

namespace fs = std::filesystem;

OwnFolders own_folders(const fs::path& executable_folder) {
  const fs::path up = executable_folder / "..";
  std::error_code error;
  OwnFolders own;
  // The error code is ignored, so a failed check counts as no build tree and gives the installed
  // layout.
  if (fs::is_regular_file(up / "panels" / "turboprop" / "panel.cfg", error)) {
    own.panels = up / "panels";
    own.modules = {up / "engine_panel", up / "autopilot_panel"};
  } else {
    own.panels = up / "share" / "panelhost" / "panels";
    own.modules = {up / "lib" / "panelhost" / "engine_panel", up / "lib" / "panelhost" / "autopilot_panel"};
  }
  own.panels = own.panels.lexically_normal();
  for (fs::path& folder : own.modules) folder = folder.lexically_normal();
  return own;
}

OwnFolders own_folders() {
  std::error_code error;
  // /proc/self/exe is a Linux link to the running executable, so reading it gives the program's
  // path.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error || !self.is_absolute()) {
    throw HostError("cannot find the program's own panel and modules: its path is unknown (" +
                    (error ? error.message() : self.string()) + ")");
  }
  return own_folders(self.parent_path());
}

std::vector<GaugeFolder> gauge_folders_for(const fs::path& panel_cfg, const OwnFolders& own) {
  const char* search = std::getenv("PANELHOST_MODULE_PATH");
  if (search != nullptr && *search != '\0') return default_gauge_folders(panel_cfg);
  // The same file by another path (a link, "..") is the program's panel too.
  std::error_code panel_error, own_error;
  // Two parent steps go from .../panels/turboprop/panel.cfg up to .../panels, the level that
  // own.panels names.
  const fs::path panel = fs::weakly_canonical(panel_cfg, panel_error).parent_path().parent_path();
  const fs::path ours = fs::weakly_canonical(own.panels, own_error);
  // The program's own module paths are turned into GaugeFolder values through the vector's range
  // constructor.
  if (!panel_error && !own_error && panel == ours) return {own.modules.begin(), own.modules.end()};
  return default_gauge_folders(panel_cfg);
}

}  // namespace panelhost::cli
