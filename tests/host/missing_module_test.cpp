// A panel.cfg that names a module no gauge folder has (a gauge of another
// aircraft): drawn with a labelled box where each of its gauges would stand,
// warned about once per module, and an error with --strict.
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.h"
#include "scene/panel_scene.h"
#include "read_text.h"

namespace {

namespace fs = std::filesystem;
using hosttest::Output;
using hosttest::run;
using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

const fs::path FIXTURE = fs::path(TEST_DATA_DIR) / "missing_module" / "panel.cfg";

// Where the placeholders stand in the fixture: its window is at the picture's
// top left. The knob's line gives no size, so it is PLACEHOLDER_SIDE square.
struct Box {
  int x, y, width, height;
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};
const Box RADAR{150, 120, 240, 140};
const Box KNOB{420, 300, panelhost::PLACEHOLDER_SIDE, panelhost::PLACEHOLDER_SIDE};

class MissingModule : public ::testing::Test {
 protected:
  MissingModule() {
    folder_ = fs::path(::testing::TempDir()) / ("missing_module_" + std::to_string(getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // The same panel without the lines of the missing module.
    std::istringstream lines(read_text(FIXTURE));
    std::ofstream without(without_cfg());
    for (std::string line; std::getline(lines, line);) {
      if (line.find("weather_radar!") == std::string::npos) without << line << "\n";
    }
  }
  ~MissingModule() override { fs::remove_all(folder_); }

  fs::path without_cfg() const { return folder_ / "without.cfg"; }
  std::vector<std::string> gauges() const {
    return {"--gauges", fs::path(ENGINE_PANEL_PATH).parent_path().string(), "--gauges",
            fs::path(AUTOPILOT_PANEL_PATH).parent_path().string()};
  }
  Output command(std::vector<std::string> args) const {
    const std::vector<std::string> folders = gauges();
    args.insert(args.end(), folders.begin(), folders.end());
    return run(args);
  }
  std::string folder_list() const {
    return fs::path(ENGINE_PANEL_PATH).parent_path().string() + ", " +
           fs::path(AUTOPILOT_PANEL_PATH).parent_path().string();
  }
  fs::path folder_;
};

std::uint32_t pixel_at(cairo_surface_t* surface, int x, int y) {
  const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
}

TEST_F(MissingModule, RenderDrawsPlaceholdersWhereTheGaugesWouldStandAndWarnsOnce) {
  const fs::path with_png = folder_ / "with.png";
  const fs::path without_png = folder_ / "without.png";
  const Output with = command({"render", "--panel", FIXTURE.string(), "--out", with_png.string()});
  ASSERT_EQ(with.status, 0) << with.err;
  EXPECT_EQ(with.out, "wrote " + with_png.string() + " (640 x 420)\n");
  EXPECT_EQ(with.err, "panelhost: " + FIXTURE.string() +
                          ":11: module 'weather_radar' not found (weather_radar.so or weather_radar.gau) in the gauge "
                          "folders: " +
                          folder_list() + "; its 2 gauges are drawn as placeholders\n");
  const Output without = command({"render", "--panel", without_cfg().string(), "--out", without_png.string()});
  ASSERT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(without.err, "");

  Surface a(cairo_image_surface_create_from_png(with_png.c_str()), cairo_surface_destroy);
  Surface b(cairo_image_surface_create_from_png(without_png.c_str()), cairo_surface_destroy);
  ASSERT_EQ(cairo_surface_status(a.get()), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_surface_status(b.get()), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(a.get()), cairo_image_surface_get_width(b.get()));
  ASSERT_EQ(cairo_image_surface_get_height(a.get()), cairo_image_surface_get_height(b.get()));
  int outside = 0;
  int changed[2] = {0, 0};
  for (int y = 0; y < cairo_image_surface_get_height(a.get()); ++y) {
    for (int x = 0; x < cairo_image_surface_get_width(a.get()); ++x) {
      if (pixel_at(a.get(), x, y) == pixel_at(b.get(), x, y)) continue;
      if (RADAR.contains(x, y)) {
        ++changed[0];
      } else if (KNOB.contains(x, y)) {
        ++changed[1];
      } else {
        ++outside;
      }
    }
  }
  EXPECT_EQ(outside, 0);
  // Each box is drawn whole: well over half its pixels differ (a fill, a
  // frame and a label, over the background and the torque dial).
  EXPECT_GT(changed[0], RADAR.width * RADAR.height / 2);
  EXPECT_GT(changed[1], KNOB.width * KNOB.height / 2);
  // A frame of one colour on each box's edges (the radar's lower edge lies
  // under the autopilot controls, drawn after it).
  const std::uint32_t frame = pixel_at(a.get(), RADAR.x + RADAR.width / 2, RADAR.y);
  for (const Box& box : {RADAR, KNOB}) {
    for (const auto& [x, y] : {std::pair{box.x + box.width / 2, box.y}, std::pair{box.x, box.y + box.height / 2},
                               std::pair{box.x + box.width - 1, box.y + box.height / 4}}) {
      EXPECT_EQ(pixel_at(a.get(), x, y), frame) << x << ", " << y;
      EXPECT_NE(pixel_at(b.get(), x, y), frame) << x << ", " << y;
    }
  }
}

// A panel written in a Windows code page names its gauges in bytes that are
// not UTF-8: the label of such a placeholder must not stop the drawing of the
// gauges after it.
TEST_F(MissingModule, APlaceholderNamedInAnotherCodePageLeavesTheRestDrawn) {
  const fs::path cfg = folder_ / "latin1.cfg";
  std::ofstream(cfg) << "[Window00]\nsize_mm=300,200\n"
                        "gauge00=radar!H\xF6he, 0, 0, 100, 100\n"
                        "gauge01=engine_panel!torque1, 100, 0, 200, 200\n";
  const fs::path png = folder_ / "latin1.png";
  const Output result = command({"render", "--panel", cfg.string(), "--out", png.string()});
  ASSERT_EQ(result.status, 0) << result.err;
  Surface picture(cairo_image_surface_create_from_png(png.c_str()), cairo_surface_destroy);
  ASSERT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS);
  // The dial's face, drawn after the placeholder, is not the black beneath it.
  int lit = 0;
  for (int y = 0; y < 200; y += 4) {
    for (int x = 100; x < 300; x += 4) lit += pixel_at(picture.get(), x, y) != 0;
  }
  EXPECT_GT(lit, 50 * 50 / 2);
}

TEST_F(MissingModule, StrictMakesAMissingModuleAOneLineError) {
  const fs::path png = folder_ / "never.png";
  const std::string message = "panelhost: " + FIXTURE.string() +
                              ":11: no module 'weather_radar' (weather_radar.so or weather_radar.gau) in the gauge "
                              "folders: " +
                              folder_list() + "\n";
  const std::vector<std::vector<std::string>> lines = {
      {"render", "--panel", FIXTURE.string(), "--out", png.string(), "--strict"},
      {"inspect", FIXTURE.string(), "--strict"},
      {"render", "--strict", "--panel", FIXTURE.string(), "--out", png.string()},
  };
  for (const auto& line : lines) {
    const Output result = command(line);
    EXPECT_EQ(result.status, 1) << line[0];
    EXPECT_EQ(result.err, message);
    EXPECT_EQ(result.out, "");
  }
  EXPECT_FALSE(fs::exists(png));
}

// A scenario flies the panel with its placeholders, or stops at its panel
// line under --strict.
TEST_F(MissingModule, FlyWarnsOnceOrStopsUnderStrict) {
  const fs::path scenario = folder_ / "placeholders.scenario";
  std::ofstream(scenario) << "panel " << FIXTURE.string() << "\naircraft cold\nrun 1s\n";
  const std::string where = FIXTURE.string() + ":11: ";
  const std::string folders = " (weather_radar.so or weather_radar.gau) in the gauge folders: " + folder_list();
  const Output flown = command({"fly", scenario.string(), "--out", (folder_ / "out").string(), "--no-report"});
  EXPECT_EQ(flown.status, 0) << flown.err;
  EXPECT_EQ(flown.err, "panelhost: " + where + "module 'weather_radar' not found" + folders +
                           "; its 2 gauges are drawn as placeholders\n");
  const Output strict =
      command({"fly", scenario.string(), "--out", (folder_ / "strict").string(), "--no-report", "--strict"});
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(strict.err,
            "panelhost: " + scenario.string() + ":1: " + where + "no module 'weather_radar'" + folders + "\n");
}

TEST_F(MissingModule, InspectListsEachPlaceholderAsOne) {
  const Output result = command({"inspect", FIXTURE.string()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  std::vector<std::string> rows;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 7u) << result.out;
  EXPECT_EQ(rows[0], "panel: 640 x 420 pixels, 1 window, 3 gauges, 2 placeholders");
  // In file order, the placeholders among the gauges.
  const char* expected[] = {
      "0          10  engine_panel!torque1                   10     10    200     200",
      "0          11  weather_radar!radar display           150    120    240     140  placeholder",
      "0          12  engine_panel!power.management         420     10    158     283",
      "0          13  autopilot_panel!Autopilot controls     10    240    378     172",
      "0          14  weather_radar!range knob              420    300    100     100  placeholder, size unknown",
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(rows[i + 2], expected[i]);
}

TEST_F(MissingModule, WrongInspectLinesAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string what;
  };
  const Case cases[] = {
      {{"inspect", FIXTURE.string(), "--resources"}, "--resources and --exports take a module, not a panel"},
      {{"inspect", ENGINE_PANEL_PATH, "--strict"}, "--gauges and --strict take a panel (PANEL.cfg), not a module"},
      {{"inspect", ENGINE_PANEL_PATH, "--gauges", "."}, "--gauges and --strict take a panel (PANEL.cfg), not a module"},
  };
  for (const Case& c : cases) {
    const Output result = run(c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "panelhost: inspect: " + c.what + " (try 'panelhost help inspect')\n");
  }
}

}  // namespace
