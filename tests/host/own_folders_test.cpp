// Where render, fly and serve find the program's own panel and modules when
// the command line names none: the build tree's shape or the installed one.
#include "own_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "artwork_fixture.h"

namespace {

namespace fs = std::filesystem;
using panelhost::cli::gauge_folders_for;
using panelhost::cli::own_folders;

void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "[Window00]\n";
}

TEST(OwnFolders, TheBuildTreeWhenItsPanelIsThereElseTheInstalledShape) {
  arttest::TempFolder temp("own_folders_shapes");
  const fs::path build = temp.path() / "build";
  touch(build / "panels" / "turboprop" / "panel.cfg");
  fs::create_directories(build / "host");
  const auto built = own_folders(build / "host");
  EXPECT_EQ(built.panels, build / "panels");
  EXPECT_EQ(built.default_panel(), build / "panels" / "turboprop" / "panel.cfg");
  EXPECT_EQ(built.modules, (std::vector<fs::path>{build / "engine_panel", build / "autopilot_panel"}));

  // Installed: nothing at <exe>/../panels, whether the rest is there or not.
  const fs::path prefix = temp.path() / "usr";
  fs::create_directories(prefix / "bin");
  const auto installed = own_folders(prefix / "bin");
  EXPECT_EQ(installed.default_panel(), prefix / "share" / "panelhost" / "panels" / "turboprop" / "panel.cfg");
  EXPECT_EQ(installed.modules, (std::vector<fs::path>{prefix / "lib" / "panelhost" / "engine_panel",
                                                      prefix / "lib" / "panelhost" / "autopilot_panel"}));
}

// Modules are code: the program's own only for the program's own panels.
TEST(OwnFolders, ThePanelsOwnModulesOnlyForThePanelsOwnPanel) {
  arttest::TempFolder temp("own_folders_modules");
  const fs::path prefix = temp.path() / "usr";
  const auto own = own_folders(prefix / "bin");
  touch(own.default_panel());
  const fs::path mine = temp.path() / "mine" / "panels" / "cockpit" / "panel.cfg";
  touch(mine);
  fs::create_directory_symlink(prefix / "share" / "panelhost" / "panels", temp.path() / "linked");
  unsetenv("PANELHOST_MODULE_PATH");

  // Each folder with whether native modules are taken from it.
  const auto folders = [&own](const fs::path& panel_cfg) {
    std::vector<std::pair<fs::path, bool>> found;
    for (const panelhost::GaugeFolder& folder : gauge_folders_for(panel_cfg, own)) {
      found.emplace_back(folder.path, folder.native);
    }
    return found;
  };
  const std::vector<std::pair<fs::path, bool>> own_modules = {{own.modules.at(0), true}, {own.modules.at(1), true}};
  EXPECT_EQ(folders(own.default_panel()), own_modules);
  EXPECT_EQ(folders(temp.path() / "linked" / "turboprop" / "panel.cfg"), own_modules);
  // Beside any other panel: .gau files only.
  EXPECT_EQ(
      folders(mine),
      (std::vector<std::pair<fs::path, bool>>{{temp.path() / "mine" / "panels" / "cockpit" / ".." / "gauges", false}}));
  // A panel.cfg in the panel folder itself is not one of its panels.
  EXPECT_EQ(folders(prefix / "share" / "panelhost" / "panels" / "panel.cfg").size(), 1u);
  EXPECT_NE(folders(prefix / "share" / "panelhost" / "panels" / "panel.cfg"), own_modules);

  // The environment's folders, when set, for every panel.
  setenv("PANELHOST_MODULE_PATH", "/m1:/m2", 1);
  const auto from_environment = folders(own.default_panel());
  unsetenv("PANELHOST_MODULE_PATH");
  EXPECT_EQ(from_environment, (std::vector<std::pair<fs::path, bool>>{{"/m1", true}, {"/m2", true}}));
}

// The built command, from a folder of its own, with nothing named: its own
// panel and modules, for render and for fly.
TEST(OwnFolders, RenderAndFlyFindTheBuildTreesPanelAndModules) {
  arttest::TempFolder temp("own_folders_commands");
  std::ofstream(temp.path() / "short.scenario") << "panel turboprop\nrun 2\n";
  const std::string run = "cd '" + temp.path().string() +
                          "' && env -u PANELHOST_MODULE_PATH -u PANELHOST_PANEL_PATH '" + PANELHOST_PATH + "' ";
  EXPECT_EQ(std::system((run + "render --out frame.png >/dev/null").c_str()), 0);
  EXPECT_GT(fs::file_size(temp.path() / "frame.png"), 1000u);
  EXPECT_EQ(std::system((run + "fly short.scenario --out flight --no-report >/dev/null 2>&1").c_str()), 0);
  EXPECT_TRUE(fs::is_regular_file(temp.path() / "flight" / "events.csv"));
}

}  // namespace
