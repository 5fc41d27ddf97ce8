// Files and commands as someone hostile or careless would write them: module
// names that leave the gauge folders, backgrounds outside the panel's folder,
// devices, folders, empty and oversized files, pictures too large to draw,
// bytes that would cut or break an error line, and pointer positions far
// outside any gauge. Each must end in one "panelhost:" line and nothing
// loaded, drawn or left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "artwork_fixture.h"
#include "command_output.h"
#include "scene/panel_scene.h"
#include "runtime/input_file.h"
#include "runtime/panel.h"

namespace {

namespace fs = std::filesystem;
using hosttest::Output;

// Creates any missing parent folders first, and writes through a temporary stream that is flushed
// and closed at the end of the statement, so the file is complete before the next line reads it.
void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Looks only at the folder's direct entries, not inside subfolders, which is why the link test
// also checks the frames folder on its own.
bool has_temporary_file(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().find(".panelhost-tmp-") != std::string::npos) return true;
  }
  return false;
}

// <root>/gauges: the fixture module with its artwork; <root>/outside: a
// library that leaves a marker when loaded, and a bitmap; <root>/panel: the
// panel files under test.
class HostileInput : public ::testing::Test {
 protected:
  // Builds the three folders before any test body runs. The copied marker library and the bitmap
  // sit outside the gauge and panel folders, so any test that reaches them shows the host left the
  // folders it was given.
  HostileInput() : temp("panelhost_hostile_input") {
    arttest::install_fixture_art(gauges());
    fs::create_directories(outside());
    fs::copy_file(FIXTURE_MARKER_PATH, outside() / "evil.so");
    arttest::write_bmp(outside() / "secret.bmp", arttest::filled(8, 8, 0x123456));
    fs::create_directories(panel());
    // The marker variable tells the copied library where to leave its file. The module path is
    // unset so that only --gauges is searched, and the run case expecting "(unset)" depends on
    // that.
    setenv("PANELHOST_TEST_MARKER", marker().c_str(), 1);
    unsetenv("PANELHOST_MODULE_PATH");
  }
  ~HostileInput() override { unsetenv("PANELHOST_TEST_MARKER"); }

  fs::path root() const { return temp.path(); }
  fs::path gauges() const { return root() / "gauges"; }
  fs::path outside() const { return root() / "outside"; }
  fs::path panel() const { return root() / "panel"; }
  fs::path marker() const { return root() / "marker"; }
  fs::path picture() const { return root() / "out.png"; }

  // Writes into the panel folder under the given name. Repeated calls with the default name
  // overwrite the same panel.cfg, as the loop over module names does.
  fs::path cfg(const std::string& text, const std::string& name = "panel.cfg") const {
    write_text(panel() / name, text);
    return panel() / name;
  }
  // Passes only the fixture's gauge folder with --gauges. A module found anywhere else means a
  // name escaped that folder.
  Output render(const fs::path& cfg_path) const {
    return hosttest::run(
        {"render", "--panel", cfg_path.string(), "--out", picture().string(), "--gauges", gauges().string()});
  }

  arttest::TempFolder temp;
};

TEST(PlainFileName, TellsANameFromAPath) {
  const std::pair<std::string, bool> cases[] = {
      {"engine_panel", true}, {"Autopilot panel v2.gau", true},
      {".hidden", true},      {"", false},
      {".", false},           {"..", false},
      {"a..b", false},        {"../x", false},
      {"/x", false},          {"a/b", false},
      {"a\\b", false},        {std::string("a\0b", 3), false},
      {"a\tb", false},        {"a\x7f", false},
  };
  for (const auto& [name, plain] : cases) {
    // The name is passed through escaped() so that cases holding NUL, tab or DEL print readably
    // when an expectation fails.
    EXPECT_EQ(panelhost::is_plain_file_name(name), plain) << panelhost::escaped(name);
  }
}

TEST(EscapedText, KeepsEveryByteOnOnePrintableLine) {
  // Traced byte by byte: NUL becomes \x00, the newline, tab and return become \n \t \r, a
  // backslash is doubled, space and ~ stay, and ESC, DEL and 0xff become \x1b \x7f \xff. The
  // result has no raw control byte and no line break.
  EXPECT_EQ(panelhost::escaped(std::string("a\0b\n\t\r\\ \x1b\x7f\xff~", 12)), "a\\x00b\\n\\t\\r\\\\ \\x1b\\x7f\\xff~");
}

TEST_F(HostileInput, ModuleNamesThatLeaveTheGaugeFoldersLoadNothing) {
  const std::vector<std::string> names = {
      "../outside/evil",         (outside() / "evil").string(),
      "..\\outside\\evil",       "../../../../../../.." + (outside() / "evil").string(),
      "evil/../../outside/evil",
  };
  for (const std::string& name : names) {
    const fs::path file = cfg("[Window00]\nsize_mm=100,100\ngauge00=" + name + "!g, 0, 0, 10\n");
    Output result = render(file);
    EXPECT_EQ(result.status, 1) << name;
    // The refused name is escaped in the line, so a name holding control bytes cannot split or
    // colour the single error line.
    EXPECT_EQ(result.err, "panelhost: " + file.string() +
                              ":3: expected a module name without folders (a file of the gauge folders), not '" +
                              panelhost::escaped(name) + "'\n");
    EXPECT_FALSE(fs::exists(marker())) << name << " was loaded";
    EXPECT_FALSE(fs::exists(picture()));
  }
  // The library does leave its marker when it is loaded.
  panelhost::Panel direct;
  // The load is expected to throw because the library is no gauge module, but by then it has
  // already run. The marker is therefore a real witness to loading.
  EXPECT_THROW(direct.load_module((outside() / "evil.so").string()), panelhost::HostError);
  EXPECT_TRUE(fs::exists(marker()));
}

TEST_F(HostileInput, BackgroundsOutsideThePanelFolderAreRefusedWhetherOrNotTheyExist) {
  // Present and absent files give the same line: no way to probe the machine.
  for (const std::string& name : {std::string("../outside/secret.bmp"), std::string("../outside/absent.bmp"),
                                  (outside() / "secret.bmp").string(), std::string("/etc/passwd")}) {
    const fs::path file = cfg("[Window00]\nfile=" + name + "\n");
    Output result = render(file);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "panelhost: " + file.string() +
                              ":2: expected file=BACKGROUND.bmp naming a file in the panel's own folder, not '" + name +
                              "'\n");
  }
}

TEST_F(HostileInput, EachEndsInOneErrorLine) {
  // A link to an endless device. Reading it as a whole file would never finish, so the host must
  // refuse anything that is not a regular file.
  fs::create_symlink("/dev/zero", panel() / "zero");
  write_text(panel() / "empty", "");
  // The file is padded to one byte past the limit. The expected line below spells the limit as
  // 4194304 bytes.
  fs::resize_file(cfg("[Window00]\nsize_mm=10,10\n", "big.cfg"), panelhost::MAX_TEXT_FILE_BYTES + 1);
  // A module whose resource script points its bitmap at a device.
  const fs::path device_art = root() / "device_art";
  fs::create_directories(device_art);
  fs::copy_file(gauges() / "fixture_art.so", device_art / "fixture_art.so");
  // The copied module's resource script sits beside it and points its bitmap at /dev/zero.
  // Rendering with this folder as --gauges (case6) must refuse the device the same way a panel
  // file would.
  write_text(device_art / "fixture_art.rc", "0x100 BITMAP \"/dev/zero\"\n");
  // Each script in its own file, named by `name`.
  auto script = [&](const std::string& name, const std::string& text) {
    write_text(root() / name, text);
    return (root() / name).string();
  };
  // Builds the expected path without writing anything, for the error lines of scripts made by
  // script().
  auto s = [&](const std::string& name) { return (root() / name).string(); };
  const std::string p = panel().string();

  struct Case {
    std::vector<std::string> args;
    std::string error;  // the whole line after "panelhost: "
  };
  // The empty-file wording differs by caller: "it is empty" for a run script and "the file is
  // empty" for panel.cfg.
  const std::vector<Case> cases = {
      {{"run", p}, "cannot read panel script " + p + ": not a regular file"},
      {{"run", p + "/zero"}, "cannot read panel script " + p + "/zero: not a regular file"},
      {{"run", p + "/empty"}, "cannot read panel script " + p + "/empty: it is empty"},
      {{"run", script("nul.panel", std::string("echo on\nfl\0y\n", 13))},
       s("nul.panel") + ":2: unknown command 'fl\\x00y'"},
      {{"run", script("escape.panel", "set 0x10 \x1b[31m\n")}, s("escape.panel") + ":1: '\\x1b[31m' is not a number"},
      {{"run", script("number.panel", std::string("set 0x10 1\0x\n", 13))},
       s("number.panel") + ":1: '1\\x00x' is not a number"},
      {{"run", script("unset.panel", "load fixture_art\n")},
       s("unset.panel") +
           ":1: no module 'fixture_art' in PANELHOST_MODULE_PATH (unset); give the folders with --gauges DIR"},
      {{"run", script("folders.panel", "load fixture_art\n"), "--gauges", p},
       s("folders.panel") + ":1: no module 'fixture_art' (fixture_art.so) in the gauge folders: " + p},
      {{"render", "--panel", p, "--out", picture().string()}, "cannot read panel.cfg " + p + ": not a regular file"},
      {{"render", "--panel", p + "/empty", "--out", picture().string()},
       "cannot read panel.cfg " + p + "/empty: the file is empty"},
      {{"render", "--panel", cfg("// only a comment\n[Views]\n", "case1.cfg").string(), "--out", picture().string()},
       p + "/case1.cfg: expected at least one [WindowNN] section"},
      {{"render", "--panel", p + "/big.cfg", "--out", picture().string()},
       "cannot read panel.cfg " + p + "/big.cfg: larger than 4194304 bytes"},
      {{"render", "--panel", cfg("[Window00]\nfile=zero\n", "case2.cfg").string(), "--out", picture().string()},
       p + "/case2.cfg:1: background of window 0: cannot read bitmap " + p + "/zero: not a regular file"},
      {{"render", "--panel", cfg("[Window00]\nsize_mm=30000,30000\n", "case3.cfg").string(), "--out",
        picture().string()},
       p + "/case3.cfg: the panel's picture would be 30000 x 30000 pixels; at most 8192 on a side and 16777216 "
           "pixels in all"},
      {{"render", "--panel",
        cfg("[Window00]\nsize_mm=2147483647,10\n[Window01]\nsize_mm=2147483647,10\nposition=1\n", "case4.cfg").string(),
        "--out", picture().string()},
       p + "/case4.cfg: the panel's picture would be 4294967294 x 10 pixels; at most 8192 on a side and 16777216 "
           "pixels in all"},
      {{"render", "--panel",
        cfg("[Window00]\nsize_mm=100,100\ngauge00=fixture_art!art.dial, 2147483600, 0, 100\n", "case5.cfg").string(),
        "--out", picture().string()},
       p + "/case5.cfg:3: expected gaugeNN=module!gauge, x, y[, w[, h[, parameters]]] with x + w and y + h within the "
           "32-bit range"},
      {{"render", "--panel",
        cfg("[Window00]\nsize_mm=100,100\ngauge00=fixture_art!art.dial, 0, 0, 60\n", "case6.cfg").string(), "--out",
        picture().string(), "--gauges", device_art.string()},
       p + "/case6.cfg:3: cannot read bitmap /dev/zero: not a regular file"},
      {{"inspect", "--exports", p + "/zero"}, "cannot read module " + p + "/zero: not a regular file"},
  };
  for (const Case& c : cases) {
    Output result = hosttest::run(c.args);
    EXPECT_EQ(result.status, 1) << c.args[1];
    EXPECT_EQ(result.err, "panelhost: " + c.error + "\n");
    // No case may leave a picture, including those that fail only after parsing the panel.
    EXPECT_FALSE(fs::exists(picture()));
  }
}

TEST_F(HostileInput, RunFindsBareModuleNamesInTheGaugeFolders) {
  // Bare module names in a script are looked up in the --gauges folder. Only the echo output is
  // expected on standard output.
  write_text(root() / "script.panel", "load fixture_art\nplace fixture_art art.dial\nupdate\necho placed\n");
  Output result = hosttest::run({"run", (root() / "script.panel").string(), "--gauges", gauges().string()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "placed\n");
}

TEST_F(HostileInput, APictureThatCannotBeWrittenLeavesNothingBehind) {
  // The final name is a folder: the picture is drawn under a temporary name,
  // which must be gone after the rename fails.
  const fs::path taken = root() / "taken.png";
  // A folder at the output name makes the final rename fail after the picture has been drawn.
  fs::create_directories(taken);
  const fs::path file = cfg("[Window00]\nsize_mm=100,100\ngauge00=fixture_art!art.dial, 0, 0, 60\n");
  Output result =
      hosttest::run({"render", "--panel", file.string(), "--out", taken.string(), "--gauges", gauges().string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "panelhost: cannot write picture '" + taken.string() + "': it is a folder\n");
  EXPECT_TRUE(fs::is_directory(taken));
  EXPECT_FALSE(has_temporary_file(root()));

  // The same for a panel script's render.
  write_text(root() / "script.panel",
             "load fixture_art\nplace fixture_art art.dial\nupdate\nrender art.dial " + taken.string() + "\n");
  result = hosttest::run({"run", (root() / "script.panel").string(), "--gauges", gauges().string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err.rfind("panelhost: " + (root() / "script.panel").string() + ":4: cannot write ", 0), 0u)
      << result.err;
  EXPECT_FALSE(has_temporary_file(root()));
}

TEST_F(HostileInput, RenderWritesThroughADeviceAndALinkWithoutReplacingThem) {
  // As root a null device node of our own stands in for /dev/null, so that
  // a fault replaces a file here rather than the system's device.
  fs::path device = "/dev/null";
  // Only when running as root does the test make its own device node. Otherwise it uses /dev/null,
  // which an ordinary user cannot replace.
  if (::geteuid() == 0) {
    device = root() / "null";
    ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  fs::create_directories(root() / "frames");
  const fs::path link = root() / "frame.png";
  fs::create_symlink(root() / "frames" / "real.png", link);
  const fs::path file = cfg("[Window00]\nsize_mm=100,100\ngauge00=fixture_art!art.dial, 0, 0, 60\n");
  // Writing to a device or through a link must succeed, not be refused like a folder.
  for (const fs::path& out : {device, link}) {
    Output result =
        hosttest::run({"render", "--panel", file.string(), "--out", out.string(), "--gauges", gauges().string()});
    EXPECT_EQ(result.status, 0) << result.err;
  }
  // The device is still a device and the link still a link, so neither was renamed over. The
  // picture itself landed in the link's target.
  EXPECT_TRUE(fs::is_character_file(device));
  EXPECT_TRUE(fs::is_symlink(link));
  std::ifstream picture(root() / "frames" / "real.png", std::ios::binary);
  char signature[4] = {};
  picture.read(signature, 4);
  EXPECT_EQ(std::string(signature, 4), "\x89PNG");
  EXPECT_FALSE(has_temporary_file(root()));
  EXPECT_FALSE(has_temporary_file(root() / "frames"));
}

TEST_F(HostileInput, PointsThatAreNotFiniteAreRefusedByThePanelPicture) {
  const fs::path file = cfg("[Window00]\nsize_mm=100,100\ngauge00=fixture_art!art.dial, 0, 0, 60\n");
  panelhost::PanelScene scene(file, {gauges()});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each point holds at least one NaN or infinity. Both pressing and moving must throw for every
  // such point.
  for (auto [x, y] : std::vector<std::pair<double, double>>{{nan, nan}, {nan, 10}, {10, -inf}, {inf, 10}}) {
    EXPECT_THROW(scene.mouse_down(x, y), panelhost::HostError) << x << ", " << y;
    EXPECT_THROW(scene.mouse_move(x, y), panelhost::HostError) << x << ", " << y;
  }
  // Finite points however far are fine.
  scene.mouse_down(5, 5);
  // Once the button is down at (5, 5), moves of any finite size are accepted without throwing.
  scene.mouse_move(1e300, -1e300);
  scene.mouse_move(-1e300, 1e300);
  scene.mouse_up();
}

// The fixture's drag area (0, 100, 30 x 60 in the dial) sends 0xA03 with the
// point's y relative to the area on every move.
TEST(PanelMouse, MovesFarOutsideThePressedAreaAreHeldAtTheIntRange) {
  panelhost::Panel panel;
  auto dial = panel.place(panel.load_module(FIXTURE_PANEL_PATH), "fixture.dial");
  // The point (10, 110) lies inside the fixture's drag area, so later moves report y relative to
  // 100.
  ASSERT_TRUE(panel.mouse_down(dial, 10, 110));
  // Clearing here keeps only the events sent by the moves below.
  panel.clear_key_events();
  panel.mouse_move(INT_MIN, INT_MIN);  // INT_MIN - 100 would wrap to a point far below
  panel.mouse_move(INT_MAX, INT_MAX);
  panel.mouse_move(-5, 95);
  std::vector<std::int32_t> ys;
  for (const auto& event : panel.key_events()) {
    if (event.id == 0xA03) ys.push_back(event.value);
  }
  // Traced: INT_MIN - 100 is held at INT_MIN, INT_MAX - 100 = 2147483547 needs no hold, and 95 -
  // 100 gives -5.
  EXPECT_EQ(ys, (std::vector<std::int32_t>{INT_MIN, INT_MAX - 100, -5}));
}

TEST(PanelKeyEvents, KeepsARecentWindowAndCountsTheRest) {
  panelhost::Panel panel;
  auto dial = panel.place(panel.load_module(FIXTURE_PANEL_PATH), "fixture.dial");
  ASSERT_TRUE(panel.mouse_down(dial, 10, 110));
  panel.clear_key_events();
  std::vector<std::int32_t> streamed;
  // The hook is set before any move, so it sees every event, whatever the window keeps.
  panel.on_key_event = [&](const panelhost::KeyEvent& event) { streamed.push_back(event.value); };
  panel.set_key_event_window(3);
  // Ten moves at y = 100..109 send values 0..9. A window of 3 keeps 7, 8 and 9, and 10 - 3 = 7 are
  // counted as dropped.
  for (int y = 0; y < 10; ++y) panel.mouse_move(0, 100 + y);
  EXPECT_EQ(panel.key_event_count(), 10u);
  EXPECT_EQ(panel.key_events_dropped(), 7u);
  ASSERT_EQ(panel.key_events().size(), 3u);
  EXPECT_EQ(panel.key_events().front().value, 7);
  EXPECT_EQ(panel.key_events().back().value, 9);
  EXPECT_EQ(streamed.size(), 10u);  // every event still reaches the hook
  panel.clear_key_events();
  EXPECT_EQ(panel.key_event_count(), 0u);
  // A window of zero would keep nothing and is refused.
  EXPECT_THROW(panel.set_key_event_window(0), panelhost::HostError);
}

}  // namespace
