// The gauge handbook, written by `panelhost handbook` from both modules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "command_output.h"
#include "handbook.h"
#include "runtime/inventory.h"
#include "runtime/panel.h"
#include "read_text.h"

namespace {

namespace fs = std::filesystem;
using hosttest::Output;
using hosttest::run;

// Counts the AREA_CHILD entries of a gauge's mouse-area list up to AREA_END_LIST, skipping parents
// and closers; a null list gives 0. For parent, child, child, end-parent, end-list it returns 2,
// which is how many numbered rows the gauge's page should hold.
std::size_t child_areas(const GaugeHeader* header) {
  std::size_t children = 0;
  for (const MouseArea* area = header->mouse_areas; area != nullptr && area->kind != AREA_END_LIST; ++area) {
    children += area->kind == AREA_CHILD;
  }
  return children;
}

// Written once for all the cases below (it drives every gauge of both modules).
class Handbook : public ::testing::Test {
 protected:
  // Runs the handbook command once for all the cases of this process, so every test reads the same
  // output folder. The process id in the folder name keeps cases that CTest runs side by side in
  // separate processes from writing over one another.
  static void SetUpTestSuite() {
    // CTest runs each case in a process of its own, several at once.
    folder_ = fs::path(::testing::TempDir()) / ("handbook_test_" + std::to_string(getpid()));
    // Clears any folder left behind under the same name, so pages from an earlier run cannot
    // satisfy the checks.
    fs::remove_all(folder_);
    // The command is given the folders that hold each module, not the module files themselves.
    result_ = run({"handbook", "--out", folder_.string(), "--gauges", fs::path(ENGINE_PANEL_PATH).parent_path(),
                   "--gauges", fs::path(AUTOPILOT_PANEL_PATH).parent_path()});
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }
  // Builds a gauge's page path as the command is expected to name it: letters and digits
  // lowercased, every other character turned into '_'. For example, "Autopilot controls" becomes
  // autopilot_controls.html and "power.management" becomes power_management.html. The cast to
  // unsigned char keeps isalnum and tolower defined for bytes above 0x7F.
  static fs::path page(const std::string& module, const std::string& gauge) {
    std::string stem;
    for (const char c : gauge)
      stem += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    return folder_ / module / (stem + ".html");
  }
  // Static inline members, so the one command run and its folder are shared by every case.
  static inline fs::path folder_;
  static inline Output result_;
};

TEST_F(Handbook, HasAPageForEveryGaugeWithARowForEveryMouseArea) {
  ASSERT_EQ(result_.status, 0) << result_.err;
  const std::string index = read_text(folder_ / "index.html");
  for (const char* path : {ENGINE_PANEL_PATH, AUTOPILOT_PANEL_PATH}) {
    panelhost::Panel panel;
    const panelhost::ModuleId module = panel.load_module(path);
    const std::string module_name = panel.module(module).name;
    const auto gauges = panelhost::inspect_module(path);
    ASSERT_FALSE(gauges.empty());
    for (const auto& gauge : gauges) {
      const fs::path gauge_page = page(module_name, gauge.name);
      SCOPED_TRACE(gauge_page.string());
      EXPECT_NE(index.find("href=\"" + module_name + "/" + gauge_page.filename().string() + "\""), std::string::npos);
      const std::string text = read_text(gauge_page);
      EXPECT_NE(text.find("<h1>" + gauge.name + "</h1>"), std::string::npos);
      // The gauge is placed only to reach its header, whose mouse areas give the number of rows
      // expected.
      const std::size_t areas = child_areas(panel.header(panel.place(module, gauge.name)));
      // Checks numbers 1 through areas+1, so the page must hold exactly one row per child area.
      // With 2 areas, rows 1 and 2 must be there and row 3 must not.
      for (std::size_t number = 1; number <= areas + 1; ++number) {
        const bool row = text.find("<tr><td>" + std::to_string(number) + "</td>") != std::string::npos;
        EXPECT_EQ(row, number <= areas) << "area " << number << " of " << areas;
      }
    }
  }
}

TEST_F(Handbook, EveryStateOfTheTableIsDrawnOnItsGaugesPageAndEveryPictureIsAPng) {
  ASSERT_EQ(result_.status, 0) << result_.err;
  for (const auto& row : panelhost::handbook::state_rows()) {
    const fs::path engine = page("engine_panel", row.gauge);
    // A state row names only its gauge, so the page is looked for under engine_panel first and
    // then under autopilot_panel.
    const std::string text = read_text(fs::exists(engine) ? engine : page("autopilot_panel", row.gauge));
    // As HTML writes it: "OFF & START ABORT" -> "OFF &amp; START ABORT".
    const std::string name = std::regex_replace(row.name, std::regex("&"), "&amp;");
    EXPECT_NE(text.find("alt=\"" + name + "\""), std::string::npos) << row.gauge << ": " << row.name;
  }
  // Captures every src attribute. Each one is resolved against the folder of the page that holds
  // it, so pictures are checked at the relative path the page links to.
  const std::regex picture("src=\"([^\"]+)\"");
  for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
    if (entry.path().extension() != ".html") continue;
    const std::string text = read_text(entry.path());
    for (std::sregex_iterator at(text.begin(), text.end(), picture), end; at != end; ++at) {
      const std::string png = read_text(entry.path().parent_path() / (*at)[1].str());
      // A readable PNG starts with these four signature bytes; a missing file fails this check as
      // well.
      EXPECT_EQ(png.substr(0, 4), "\x89PNG") << entry.path() << ": " << (*at)[1].str();
    }
  }
}

// What a control sends is measured, not transcribed: a knob's event during
// the click, a torque hold's first correction a few updates later, and a
// token the starter reads only by lookup.
TEST_F(Handbook, ControlsAndVariablesSayWhatTheCodeDid) {
  ASSERT_EQ(result_.status, 0) << result_.err;
  const std::string knob = read_text(page("autopilot_panel", "hdg_knob"));
  // Exact cell text, including the empty cell after it, so the event shows up in the column where
  // it was measured.
  EXPECT_NE(knob.find("<td>heading right <small>(0x10157)</small> 0</td><td></td></tr>"), std::string::npos);
  const std::string power = read_text(page("engine_panel", "power.management"));
  EXPECT_NE(power.find("<td></td><td>throttle 1 <small>(0x1011C)</small> 800</td></tr>"), std::string::npos);
  const std::string starters = read_text(page("engine_panel", "starters"));
  EXPECT_NE(starters.find("<tr><td>0x237</td><td>gas-generator speed 1</td><td>0.1 %</td><td>lookup</td></tr>"),
            std::string::npos);
  EXPECT_NE(starters.find("<tr><td>0x233</td><td>starter 1 running</td><td>0 or 1</td><td>element slot</td></tr>"),
            std::string::npos);
}

// The picture of a gauge's state, by the table's order of its states.
fs::path state_picture(const fs::path& folder, const std::string& module, const std::string& gauge,
                       const std::string& state) {
  // Counts only the rows of this gauge, from 1, in table order. The third torque1 row is therefore
  // torque1_3.png. When no row matches, the test fails and an empty path is returned, which
  // pixels_of then also reports as a failure.
  int number = 0;
  for (const auto& row : panelhost::handbook::state_rows()) {
    if (row.gauge != gauge) continue;
    ++number;
    if (row.name == state) {
      std::string stem;
      for (const char c : gauge)
        stem += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
      return folder / module / (stem + "_" + std::to_string(number) + ".png");
    }
  }
  ADD_FAILURE() << gauge << " has no state '" << state << "'";
  return {};
}

// A picture's pixels (0x00RRGGBB, row by row) and the mean of their red,
// green and blue, 0..255.
struct Pixels {
  std::vector<std::uint32_t> rgb;
  double brightness = 0;
};
Pixels pixels_of(const fs::path& png) {
  Pixels pixels;
  cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
  EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS) << png;
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  double sum = 0;
  for (int y = 0; y < height; ++y) {
    // Rows are found by stride, which can be wider than width times four bytes, so indexing by
    // width alone would run into the padding.
    const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                             y * cairo_image_surface_get_stride(surface));
    for (int x = 0; x < width; ++x) {
      // Masking off the top byte leaves only the colour, so pictures are compared on RGB alone.
      pixels.rgb.push_back(row[x] & 0xFFFFFF);
      // Adds the three channels of each pixel. A 2x1 picture of one white and one black pixel sums
      // to 765, giving a brightness of 765 / 6 = 127.5.
      sum += ((row[x] >> 16) & 0xFF) + ((row[x] >> 8) & 0xFF) + (row[x] & 0xFF);
    }
  }
  cairo_surface_destroy(surface);
  // A picture with no pixels gets brightness 0 instead of a division by zero.
  pixels.brightness = width * height > 0 ? sum / (3.0 * width * height) : 0.0;
  return pixels;
}

// The night pictures are drawn at night and the failed ones with the system
// failed: each against a state of the same gauge by day or working.
TEST_F(Handbook, NightAndFailedPicturesShowTheLightAndTheFailure) {
  ASSERT_EQ(result_.status, 0) << result_.err;
  enum Relation {
    DARKER,     // the state's picture is darker than the other's
    DIFFERENT,  // it differs
    SAME,       // it is the other's, pixel for pixel
  };
  struct Case {
    const char* module;
    const char* gauge;
    const char* state;
    Relation relation;
    const char* other;
  };
  const Case cases[] = {
      {"engine_panel", "torque1", "night, panel lights on: markings lit", DARKER, "dial lit, torque 50 %"},
      {"engine_panel", "torque1", "night, panel lights off", DARKER, "night, panel lights on: markings lit"},
      {"engine_panel", "torque1", "dusk, panel lights on", DARKER, "dial lit, torque 50 %"},
      {"engine_panel", "torque1", "night, panel lights on: markings lit", DARKER, "dusk, panel lights on"},
      {"engine_panel", "proprpm1", "night, panel lights on: markings lit", DARKER, "dial lit, 1200 rpm"},
      {"engine_panel", "power.management", "engine instruments failed: target and holds dark", DARKER,
       "both torque holds on"},
      {"engine_panel", "starters", "brake on, engine instruments failed: PROP BRK dark", DIFFERENT,
       "propeller brake switched on"},
      {"autopilot_panel", "Autopilot controls", "AP and YD engaged, autopilot failed: lamps dark", DIFFERENT,
       "AP and YD"},
      {"autopilot_panel", "Autopilot controls", "AP and YD at night", DARKER, "AP and YD"},
      {"autopilot_panel", "Autopilot display", "AP, YD and HDG, autopilot failed", DARKER, "AP, YD and HDG"},
      // Its words dark: as blank as with nothing engaged.
      {"autopilot_panel", "Autopilot ADIdisplay", "NAV, autopilot failed", SAME, "nothing engaged (at load)"},
      {"autopilot_panel", "Autopilot ADIdisplay", "NAV, autopilot failed", DIFFERENT, "NAV (VOR)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.gauge) + ": " + c.state + " against " + c.other);
    const Pixels state = pixels_of(state_picture(folder_, c.module, c.gauge, c.state));
    const Pixels other = pixels_of(state_picture(folder_, c.module, c.gauge, c.other));
    // Stops this case when the picture gave no pixels, since comparing against an empty picture
    // would mean nothing.
    ASSERT_FALSE(state.rgb.empty());
    switch (c.relation) {
      case DARKER:
        // The state's picture must be darker by more than half a level of mean brightness; a
        // difference that small or smaller does not count.
        EXPECT_LT(state.brightness, other.brightness - 0.5);
        break;
      case DIFFERENT:
        EXPECT_NE(state.rgb, other.rgb);
        break;
      case SAME:
        EXPECT_EQ(state.rgb, other.rgb);
        break;
    }
  }
}

// A command line without --out is a usage error and exits with status 2. Folders holding no
// modules exit with status 1 and must not leave the output folder behind.
TEST(HandbookCommand, AWrongLineOrMissingModulesSayWhatWasWrong) {
  Output no_out = run({"handbook"});
  EXPECT_EQ(no_out.status, 2);
  EXPECT_EQ(no_out.err, "panelhost: handbook: needs --out DIR (try 'panelhost help handbook')\n");
  // An empty folder, named with the process id, to pass as the only gauge folder.
  const fs::path empty = fs::path(::testing::TempDir()) / ("handbook_no_modules_" + std::to_string(getpid()));
  fs::create_directories(empty);
  Output no_modules = run({"handbook", "--out", (empty / "out").string(), "--gauges", empty.string()});
  EXPECT_EQ(no_modules.status, 1);
  EXPECT_EQ(no_modules.err, "panelhost: handbook: engine_panel.so or .gau is in none of the gauge folders\n");
  // Confirms the command stopped before creating its output folder.
  EXPECT_FALSE(fs::exists(empty / "out"));
  fs::remove_all(empty);
}

}  // namespace
