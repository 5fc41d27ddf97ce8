// Reading the simulator's panel configuration files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "runtime/panel.h"
#include "panel_cfg/panel_config.h"

namespace {

using panelhost::parse_panel_config;

// Windows come back in number order even though [Window01] comes first in the text. Keys and
// section names match in any case, and text after ';' or '//' is dropped. Sections other than the
// window ones, and unknown keys such as ident, are read past without error.
TEST(PanelConfig, ReadsWindowsAndGaugesAndReadsPastTheRest) {
  const std::string text =
      "// a two-window panel\n"
      "[Window Titles]\n"
      "Window00=Main panel\n"
      "window01=Throttle ; the quadrant\n"
      "\n"
      "[Window01]\n"
      "size_mm=400, 300\n"
      "position=8\n"
      "visible=0\n"
      "ident=10\n"
      "gauge00=engine_panel!throttle.levers, 0, 0, 400\n"
      "\n"
      "[WINDOW00]\n"
      "FILE=panel_background.bmp\n"
      "size_mm=1024,768\n"
      "position=7\n"
      "Gauge01=engine_panel!torque1, 10,20, 200, 180   // left dial\n"
      "gauge00=autopilot_panel!Autopilot controls, -5, 0, 300\n"
      "\n"
      "[Views]\n"
      "VIEW_FORWARD_DIR=0.0, 0.0, 0.0\n"
      "[Default View]\n"
      "X=0\n"
      "[Color]\n"
      "Day=255,255,255\n";
  auto config = parse_panel_config(text, "panel.cfg");
  // Only window sections make windows, so [Views], [Default View] and [Color] add none.
  ASSERT_EQ(config.windows.size(), 2u);
  const auto& main = config.windows[0];
  EXPECT_EQ(main.number, 0);
  EXPECT_EQ(main.title, "Main panel");
  EXPECT_EQ(main.file, "panel_background.bmp");
  EXPECT_EQ(main.size_mm, std::make_pair(1024, 768));
  EXPECT_EQ(main.position, 7);
  // [WINDOW00] has no visible= key, so the window is expected to be visible by default.
  EXPECT_TRUE(main.visible);
  // A window's line is the line of its section header, not of its first key.
  EXPECT_EQ(main.line, 13);
  ASSERT_EQ(main.gauges.size(), 2u);
  // File order, not number order.
  EXPECT_EQ(main.gauges[0].number, 1);
  EXPECT_EQ(main.gauges[0].module, "engine_panel");
  EXPECT_EQ(main.gauges[0].gauge, "torque1");
  EXPECT_EQ(main.gauges[0].x, 10);
  EXPECT_EQ(main.gauges[0].y, 20);
  EXPECT_EQ(main.gauges[0].width, 200);
  EXPECT_EQ(main.gauges[0].height, 180);
  EXPECT_EQ(main.gauges[0].line, 17);
  // The gauge name keeps its inner space, and x may be negative. When only a width is given,
  // height stays an empty optional rather than zero.
  EXPECT_EQ(main.gauges[1].gauge, "Autopilot controls");
  EXPECT_EQ(main.gauges[1].x, -5);
  EXPECT_FALSE(main.gauges[1].height.has_value());
  const auto& throttle = config.windows[1];
  // The title ends before the ';' comment, and the space in front of it is trimmed.
  EXPECT_EQ(throttle.title, "Throttle");
  EXPECT_EQ(throttle.size_mm, std::make_pair(400, 300));
  EXPECT_EQ(throttle.position, 8);
  EXPECT_FALSE(throttle.visible);
  // Without a FILE= key, the background name is the empty string.
  EXPECT_EQ(throttle.file, "");
  ASSERT_EQ(throttle.gauges.size(), 1u);
  EXPECT_EQ(throttle.gauges[0].gauge, "throttle.levers");
}

// A panel with more than a hundred gauges in a window numbers them with three
// digits; gauge100 is neither gauge10 nor dropped.
TEST(PanelConfig, ReadsThreeDigitGaugeNumbers) {
  const std::string text =
      "[Window00]\n"
      "size_mm=100,100\n"
      "gauge10=engine_panel!torque1, 0, 0, 50\n"
      "gauge100=engine_panel!torque2, 50, 0, 50\n";
  const auto config = parse_panel_config(text, "panel.cfg");
  ASSERT_EQ(config.windows.size(), 1u);
  const auto& gauges = config.windows[0].gauges;
  ASSERT_EQ(gauges.size(), 2u);
  EXPECT_EQ(gauges[0].number, 10);
  EXPECT_EQ(gauges[1].number, 100);
  EXPECT_EQ(gauges[1].gauge, "torque2");
  EXPECT_EQ(gauges[1].line, 4);
}

TEST(PanelConfig, MalformedLinesNameTheFileTheLineAndWhatWasExpected) {
  struct Case {
    const char* text;
    const char* message;
  };
  // A missing '!', an empty module or gauge name, or too few fields give the short message. An
  // empty field, a word where a number belongs, or a zero or negative size give the longer one
  // naming w or h. A repeated window section is found whatever its case.
  const Case cases[] = {
      {"[Window00]\nsize_mm=100,100\ngauge00=engine_panel torque1, 0, 0, 100\n",
       "panel.cfg:3: expected gaugeNN=module!gauge, x, y[, w[, h[, parameters]]]"},
      {"[Window00]\ngauge00=engine_panel!torque1, 0\n",
       "panel.cfg:2: expected gaugeNN=module!gauge, x, y[, w[, h[, parameters]]]"},
      {"[Window00]\ngauge00=engine_panel!torque1, 0, 0, , 2\n",
       "panel.cfg:2: expected gaugeNN=module!gauge, x, y[, w[, h[, parameters]]] with whole numbers and w above 0"},
      {"[Window00]\ngauge00=../engine_panel!torque1, 0, 0\n",
       "panel.cfg:2: expected a module name without folders (a file of the gauge folders), not '../engine_panel'"},
      {"[Window00]\ngauge00=!torque1, 0, 0, 100\n",
       "panel.cfg:2: expected gaugeNN=module!gauge, x, y[, w[, h[, parameters]]]"},
      {"[Window00]\ngauge00=engine_panel!, 0, 0, 100\n",
       "panel.cfg:2: expected gaugeNN=module!gauge, x, y[, w[, h[, parameters]]]"},
      {"[Window00]\ngauge00=engine_panel!torque1, ten, 0, 100\n",
       "panel.cfg:2: expected gaugeNN=module!gauge, x, y[, w[, h[, parameters]]] with whole numbers and w above 0"},
      {"[Window00]\ngauge00=engine_panel!torque1, 0, 0, 0\n",
       "panel.cfg:2: expected gaugeNN=module!gauge, x, y[, w[, h[, parameters]]] with whole numbers and w above 0"},
      {"[Window00]\ngauge00=engine_panel!torque1, 0, 0, 10, -4\n",
       "panel.cfg:2: expected gaugeNN=module!gauge, x, y[, w[, h[, parameters]]] with whole numbers and h above 0"},
      {"[Window00]\nsize_mm=100\n", "panel.cfg:2: expected size_mm=W,H with W and H above 0"},
      {"[Window00]\nsize_mm=100,0\n", "panel.cfg:2: expected size_mm=W,H with W and H above 0"},
      {"[Window00]\nsize_mm=1x2,3\n", "panel.cfg:2: expected size_mm=W,H with W and H above 0"},
      {"[Window00]\nposition=9\n", "panel.cfg:2: expected position=0..8"},
      {"[Window00]\nvisible=yes\n", "panel.cfg:2: expected visible=0 or visible=1"},
      {"[Window00]\nfile=\n", "panel.cfg:2: expected file=BACKGROUND.bmp"},
      {"\n\n[Window00\n", "panel.cfg:3: expected [section] with a closing ]"},
      {"[ ]\n", "panel.cfg:1: expected a section name between [ and ]"},
      {"[Window00]\njust words\n", "panel.cfg:2: expected key=value or [section]"},
      {"[Window00]\n=5\n", "panel.cfg:2: expected a key before '='"},
      {"[Window Titles]\nTitle=Main\n", "panel.cfg:2: expected WindowNN=Title"},
      {"[Window00]\n[window00]\n", "panel.cfg:2: expected each [WindowNN] section once; window00 is repeated"},
  };
  // A text that parses without throwing counts as a failure. An exception of any type other than
  // HostError leaves the loop and fails the whole test.
  for (const Case& c : cases) {
    try {
      parse_panel_config(c.text, "panel.cfg");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const panelhost::HostError& error) {
      // what() must match character for character, and the case text is printed when it does not.
      EXPECT_EQ(std::string(error.what()), c.message) << c.text;
    }
  }
}

// Files written for the simulator, read as it reads them.
TEST(PanelConfig, ReadsFilesWrittenForTheSimulator) {
  // width and height are empty when the line stops before them. parameters holds everything after
  // the height field.
  struct Case {
    const char* name;
    std::string text;
    std::string module, gauge;
    std::optional<int> width, height;
    std::string parameters;
  };
  // The text after the height keeps its inner commas and spaces but loses its outer ones, as 'a, b
  // ,c' shows. A leading UTF-8 byte-order mark is skipped, and of two gauge00 lines only the first
  // is kept.
  const Case cases[] = {
      {"natural size", "[Window00]\ngauge00=some_module!gauge, 0, 0\n", "some_module", "gauge", {}, {}, ""},
      {"width alone", "[Window00]\ngauge00=m!g, 1, 2, 30\n", "m", "g", 30, {}, ""},
      {"parameter string", "[Window00]\ngauge01=Sound!sound, 2,2,3,3,./Sound/x.ini\n", "Sound", "sound", 3, 3,
       "./Sound/x.ini"},
      {"parameters with commas", "[Window00]\ngauge01=m!g, 2,2,3,3, a, b ,c \n", "m", "g", 3, 3, "a, b ,c"},
      {"byte-order mark", "\xEF\xBB\xBF[Window00]\ngauge00=m!g, 0, 0, 10\n", "m", "g", 10, {}, ""},
      {"repeated gaugeNN: the first counts",
       "[Window00]\ngauge00=a!b, 0, 0, 10\ngauge00=a!c, 0, 0, 20\n",
       "a",
       "b",
       10,
       {},
       ""},
  };
  for (const Case& c : cases) {
    // Every case holds one window with one gauge, so that gauge is compared field by field against
    // the case.
    const auto config = parse_panel_config(c.text, "panel.cfg");
    ASSERT_EQ(config.windows.size(), 1u) << c.name;
    ASSERT_EQ(config.windows[0].gauges.size(), 1u) << c.name;
    const auto& g = config.windows[0].gauges[0];
    EXPECT_EQ(g.module, c.module) << c.name;
    EXPECT_EQ(g.gauge, c.gauge) << c.name;
    EXPECT_EQ(g.width, c.width) << c.name;
    EXPECT_EQ(g.height, c.height) << c.name;
    EXPECT_EQ(g.parameters, c.parameters) << c.name;
  }
}

// A module is one file whatever case its name is written in: the first
// spelling stands for the later ones, so it is loaded once.
TEST(PanelConfig, ModuleNamesDifferingInCaseAreOneModule) {
  // Engine_Panel is the first spelling, so ENGINE_PANEL on the next line comes back as
  // Engine_Panel. A module with a different name keeps its own spelling.
  const auto config = parse_panel_config(
      "[Window00]\ngauge00=Engine_Panel!torque1, 0, 0\ngauge01=ENGINE_PANEL!torque2, 0, 0\n"
      "gauge02=autopilot_panel!Autopilot display, 0, 0\n",
      "panel.cfg");
  const auto& gauges = config.windows[0].gauges;
  ASSERT_EQ(gauges.size(), 3u);
  EXPECT_EQ(gauges[0].module, "Engine_Panel");
  EXPECT_EQ(gauges[1].module, "Engine_Panel");
  EXPECT_EQ(gauges[2].module, "autopilot_panel");
}

TEST(PanelConfig, ModuleFilesAreFoundInAnyCaseButNeverOutsideTheFolder) {
  namespace fs = std::filesystem;
  // The process id keeps this folder apart from other runs of the test at the same time.
  // remove_all clears it at the end.
  const fs::path root = fs::temp_directory_path() / ("panel_config_test_" + std::to_string(::getpid()));
  fs::create_directories(root / "gauges");
  std::ofstream(root / "gauges" / "engine_panel.so") << "x";
  std::ofstream(root / "gauges" / "Other.GAU") << "x";
  std::ofstream(root / "outside.so") << "x";
  // A folder named like a module, to show that only files are accepted as modules.
  fs::create_directories(root / "gauges" / "folder.so");
  const fs::path gauges = root / "gauges";
  // The name and the extension are both compared without regard to case. A name with '..' finds
  // nothing even though outside.so exists one level up. A folder that does not exist gives an
  // empty path rather than an error.
  EXPECT_EQ(panelhost::find_module_file(gauges, "engine_panel", ".so"), gauges / "engine_panel.so");
  EXPECT_EQ(panelhost::find_module_file(gauges, "ENGINE_PANEL", ".so"), gauges / "engine_panel.so");
  EXPECT_EQ(panelhost::find_module_file(gauges, "other", ".gau"), gauges / "Other.GAU");
  EXPECT_EQ(panelhost::find_module_file(gauges, "engine_panel", ".gau"), fs::path());
  EXPECT_EQ(panelhost::find_module_file(gauges, "FOLDER", ".so"), fs::path()) << "a folder is not a module";
  EXPECT_EQ(panelhost::find_module_file(gauges, "../outside", ".so"), fs::path());
  EXPECT_EQ(panelhost::find_module_file(gauges, "../OUTSIDE", ".so"), fs::path());
  EXPECT_EQ(panelhost::find_module_file(root / "none", "engine_panel", ".so"), fs::path());
  fs::remove_all(root);
}

TEST(PanelConfig, MissingFileIsOneClearError) {
  try {
    // A path that does not exist must raise a HostError naming the file, rather than return an
    // empty configuration.
    panelhost::read_panel_config("/no/such/panel.cfg");
    ADD_FAILURE();
  } catch (const panelhost::HostError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot read panel.cfg /no/such/panel.cfg: no such file");
  }
}

}  // namespace
