// Whole panels: windows of a panel.cfg, drawn into one picture, operated by
// picture pixel; and the render command that draws them.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "artwork_fixture.h"
#include "cli.h"
#include "scene/panel_scene.h"
#include "script/script.h"
#include "command_output.h"

namespace {

namespace fs = std::filesystem;
using arttest::pixel;
using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

constexpr std::uint32_t PANEL_GREY = 0x303030;

void save_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

Surface load_png(const fs::path& path) {
  Surface surface(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
  EXPECT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS) << path;
  return surface;
}

// <temp>/gauges holds the fixture module with its artwork; <temp>/panel the
// panel files.
class PanelSceneTest : public ::testing::Test {
 protected:
  PanelSceneTest() : temp("panelhost_scene_test") {
    arttest::install_fixture_art(gauges());
    fs::create_directories(temp.path() / "panel");
    arttest::write_bmp(temp.path() / "panel" / "back.bmp", arttest::filled(100, 75, PANEL_GREY));
  }

  fs::path gauges() const { return temp.path() / "gauges"; }
  fs::path cfg(const std::string& text) const {
    fs::path path = temp.path() / "panel" / "panel.cfg";
    save_text(path, text);
    return path;
  }

  // Main window: 200 x 150, its background scaled up twice; the dial at half
  // size with the small gauge, stretched twice across, over part of it. A
  // second window at the top right holds the small gauge at its own size; a
  // hidden third one holds another.
  fs::path standard_cfg() const {
    return cfg(
        "[Window Titles]\nWindow00=Main\nWindow01=Side\nWindow02=Pop-up\n"
        "[Window00]\nfile=back.bmp\nsize_mm=200,150\nposition=0\n"
        "gauge00=fixture_art!art.dial, 10, 20, 60\n"
        "gauge01=fixture_art!art.small, 40, 20, 80, 20\n"
        "[Window01]\nsize_mm=100,50\nposition=2\n"
        "gauge00=fixture_art!art.small, 0, 0, 40\n"
        "[Window02]\nsize_mm=50,50\nposition=1\nvisible=0\n"
        "gauge00=fixture_art!art.small, 0, 0, 40\n");
  }

  // Key events since the last look, as (id, value).
  std::vector<std::pair<std::uint32_t, std::int32_t>> events(panelhost::PanelScene& scene) {
    std::vector<std::pair<std::uint32_t, std::int32_t>> out;
    for (const auto& event : scene.panel().key_events()) out.emplace_back(event.id, event.value);
    scene.panel().clear_key_events();
    return out;
  }

  arttest::TempFolder temp;
};

TEST_F(PanelSceneTest, LaysOutWindowsAndScalesGauges) {
  panelhost::PanelScene scene(standard_cfg(), {gauges()});
  // Columns: 200 (position 0) + 0 (only a hidden window) + 100 (position 2).
  EXPECT_EQ(scene.width(), 300);
  EXPECT_EQ(scene.height(), 150);
  ASSERT_EQ(scene.windows().size(), 3u);
  EXPECT_EQ(scene.windows()[1].title, "Side");
  EXPECT_EQ(scene.windows()[1].rect.x, 200);
  ASSERT_EQ(scene.gauges().size(), 4u);
  const auto& dial = scene.gauges()[0];
  EXPECT_EQ(dial.name, "art.dial");
  EXPECT_DOUBLE_EQ(dial.scale_x, 0.5);
  EXPECT_DOUBLE_EQ(dial.scale_y, 0.5);  // no height: the gauge keeps its aspect
  EXPECT_DOUBLE_EQ(dial.rect.height, 50);
  const auto& stretched = scene.gauges()[1];
  EXPECT_DOUBLE_EQ(stretched.scale_x, 2.0);
  EXPECT_DOUBLE_EQ(stretched.scale_y, 1.0);
  EXPECT_DOUBLE_EQ(scene.gauges()[2].rect.x, 200);
  EXPECT_EQ(scene.find_gauge("art.dial"), &dial);
  EXPECT_EQ(scene.find_gauge("nothing"), nullptr);
  auto [x, y] = scene.to_panel(dial, 30, 25);
  EXPECT_DOUBLE_EQ(x, 25);
  EXPECT_DOUBLE_EQ(y, 32.5);
}

// A file written for the simulator: a byte-order mark, a module named in
// another case, a gauge at its natural size, a parameter string, and a hidden
// window whose background is not there.
TEST_F(PanelSceneTest, BuildsAFileWrittenForTheSimulator) {
  panelhost::PanelScene scene(cfg("\xEF\xBB\xBF[Window00]\nsize_mm=200,150\n"
                                  "gauge00=FIXTURE_ART!art.dial, 5, 6\n"
                                  "gauge01=Fixture_Art!art.dial, 0, 0, 50, 50, ./Sound/x.ini\n"
                                  "[Window01]\nfile=not_there.bmp\nvisible=0\n"),
                              {gauges()});
  ASSERT_EQ(scene.gauges().size(), 2u);
  const auto& natural = scene.gauges()[0];
  EXPECT_DOUBLE_EQ(natural.scale_x, 1.0);
  EXPECT_DOUBLE_EQ(natural.scale_y, 1.0);
  EXPECT_DOUBLE_EQ(natural.rect.width, 120);  // art.dial is 120 x 100
  EXPECT_DOUBLE_EQ(natural.rect.height, 100);
  EXPECT_DOUBLE_EQ(scene.gauges()[1].scale_x, 50.0 / 120);
  EXPECT_EQ(scene.width(), 200);
}

TEST_F(PanelSceneTest, ClickAtAPanelPixelReachesTheGaugeUnderItAtItsOwnPixel) {
  panelhost::PanelScene scene(standard_cfg(), {gauges()});
  scene.update();
  struct Case {
    double x, y;
    const char* gauge;  // null: no gauge there
    std::optional<std::pair<std::uint32_t, std::int32_t>> event;
  };
  const Case cases[] = {
      {12, 22, "art.dial", {{0xA01, 4004}}},       // dial pixel (4, 4), click area at the gauge's corner
      {39.9, 39.9, "art.dial", {{0xA01, 59039}}},  // dial pixel (59, 39), still the click area
      {45, 22, "art.small", {{0xA03, 2002}}},      // the small gauge lies over the dial: it wins
      {119, 39, "art.small", {{0xA03, 39019}}},
      {12, 60, "art.dial", std::nullopt},      // dial pixel (4, 80): no mouse area
      {205, 3, "art.small", {{0xA03, 5003}}},  // the side window
      {5, 5, nullptr, std::nullopt},           // under the hidden window's gauge: nothing
      {299, 149, nullptr, std::nullopt},
      {-1, 10, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    panelhost::SceneHit hit = scene.mouse_down(c.x, c.y);
    scene.mouse_up();
    if (c.gauge == nullptr) {
      EXPECT_EQ(hit.gauge, nullptr) << c.x << ", " << c.y;
    } else {
      ASSERT_NE(hit.gauge, nullptr) << c.x << ", " << c.y;
      EXPECT_EQ(hit.gauge->name, c.gauge) << c.x << ", " << c.y;
    }
    EXPECT_EQ(hit.taken, c.event.has_value()) << c.x << ", " << c.y;
    auto sent = events(scene);
    if (c.event) {
      EXPECT_EQ(sent, (std::vector<std::pair<std::uint32_t, std::int32_t>>{*c.event})) << c.x << ", " << c.y;
    } else {
      EXPECT_TRUE(sent.empty()) << c.x << ", " << c.y;
    }
  }
}

TEST_F(PanelSceneTest, DragFollowsThePointerInThePressedGaugesPixels) {
  panelhost::PanelScene scene(standard_cfg(), {gauges()});
  // Dial pixel (80, 60): the drag area starts at x 60.
  auto hit = scene.mouse_down(50, 50);
  ASSERT_TRUE(hit.taken);
  EXPECT_EQ(hit.x, 80);
  EXPECT_EQ(hit.y, 60);
  scene.mouse_move(60, 64);    // dial pixel (100, 88)
  scene.mouse_move(100, 100);  // beyond the dial: still the dial's pixels (180, 160)
  scene.mouse_up();
  scene.mouse_move(60, 64);  // released: nothing
  EXPECT_EQ(events(scene),
            (std::vector<std::pair<std::uint32_t, std::int32_t>>{{0xA02, 20060}, {0xA02, 40088}, {0xA02, 120160}}));
}

TEST_F(PanelSceneTest, DrawsEachVisibleWindowWithItsBackgroundThenItsGauges) {
  panelhost::PanelScene scene(standard_cfg(), {gauges()});
  scene.panel().set_var(0x301, 1.0);
  scene.update();
  fs::path png = temp.path() / "frame.png";
  scene.write_png(png);
  Surface frame = load_png(png);
  ASSERT_EQ(cairo_image_surface_get_width(frame.get()), 300);
  ASSERT_EQ(cairo_image_surface_get_height(frame.get()), 150);
  EXPECT_EQ(pixel(frame.get(), 150, 100), PANEL_GREY);              // main background
  EXPECT_EQ(pixel(frame.get(), 199, 149), PANEL_GREY);              // scaled to the window's size
  EXPECT_EQ(pixel(frame.get(), 60, 65), arttest::BACKGROUND);       // the dial at half size
  EXPECT_EQ(pixel(frame.get(), 15, 25), arttest::ICON_COLOURS[1]);  // its icon, image 1
  EXPECT_EQ(pixel(frame.get(), 100, 30), arttest::SMALL_GREEN);     // the small gauge over it
  EXPECT_EQ(pixel(frame.get(), 205, 5), arttest::SMALL_GREEN);      // the side window's gauge
  EXPECT_EQ(pixel(frame.get(), 250, 40), 0x000000u);                // the side window has no background
  EXPECT_EQ(pixel(frame.get(), 5, 5), PANEL_GREY);                  // the hidden window is not drawn
}

// The surface's pixels, row by row.
std::string pixels_of(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const auto* data = reinterpret_cast<const char*>(cairo_image_surface_get_data(surface));
  return {data, static_cast<std::size_t>(stride) * cairo_image_surface_get_height(surface)};
}

// The pixels of a moment drawn on a picture of the panel's size.
std::string drawn_pixels(const panelhost::PanelScene& scene, const panelhost::PanelMoment& moment) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, scene.width(), scene.height()), cairo_surface_destroy);
  cairo_t* cr = cairo_create(surface.get());
  scene.draw(cr, moment);
  cairo_destroy(cr);
  return pixels_of(surface.get());
}

TEST_F(PanelSceneTest, AMomentDrawsAsThePanelWasWhenItWasTakenWhateverCameAfter) {
  panelhost::PanelScene scene(standard_cfg(), {gauges()});
  const auto draw = [&](const panelhost::PanelMoment* moment) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, scene.width(), scene.height()),
                    cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface.get());
    if (moment != nullptr) {
      scene.draw(cr, *moment);
    } else {
      scene.draw(cr);
    }
    cairo_destroy(cr);
    return pixels_of(surface.get());
  };
  // Needle, icon, moving image, readout, label and a lamp shown by its flag,
  // then every one of them changed.
  const std::pair<std::uint32_t, double> then[] = {{0x201, 20},  {0x301, 1}, {0x401, 0},
                                                   {0x501, 123}, {0x502, 1}, {0x601, 1}};
  const std::pair<std::uint32_t, double> later[] = {{0x201, 80},  {0x301, 2}, {0x401, 1},
                                                    {0x501, 987}, {0x502, 0}, {0x601, 0}};
  for (auto [token, value] : then) scene.panel().set_var(token, value);
  scene.update(3);
  const std::string as_it_was = draw(nullptr);
  const panelhost::PanelMoment moment = scene.capture();
  for (auto [token, value] : later) scene.panel().set_var(token, value);
  scene.update(3);
  EXPECT_NE(draw(nullptr), as_it_was) << "the later state must look different for the check to mean anything";
  EXPECT_EQ(draw(&moment), as_it_was);
}

// Each light keeps shaded and scaled copies of its own: a night picture
// drawn while a day picture is drawn, its light prepared ahead, has the
// pixels of each drawn alone on a scene of its own.
TEST_F(PanelSceneTest, PicturesInTwoLightsDrawnAtOnceAreThoseDrawnAlone) {
  const auto flown = [&](panelhost::PanelScene& scene) {
    for (auto [token, value] : {std::pair<std::uint32_t, double>{0x201, 20}, {0x301, 1}, {0x501, 123}, {0x601, 1}}) {
      scene.panel().set_var(token, value);
    }
    scene.update(3);
  };
  std::string day_alone;
  std::string night_alone;
  {
    panelhost::PanelScene scene(standard_cfg(), {gauges()});
    flown(scene);
    day_alone = drawn_pixels(scene, scene.capture());
  }
  {
    panelhost::PanelScene scene(standard_cfg(), {gauges()});
    flown(scene);
    scene.set_light(panelhost::AmbientLight::NIGHT);
    night_alone = drawn_pixels(scene, scene.capture());
  }
  EXPECT_NE(day_alone, night_alone) << "the night must look different for the check to mean anything";

  panelhost::PanelScene scene(standard_cfg(), {gauges()});
  flown(scene);
  scene.prepare_light(panelhost::AmbientLight::NIGHT);
  const panelhost::PanelMoment day = scene.capture();
  scene.set_light(panelhost::AmbientLight::NIGHT);
  const panelhost::PanelMoment night = scene.capture();
  std::string night_drawn;
  std::thread other([&] { night_drawn = drawn_pixels(scene, night); });
  const std::string day_drawn = drawn_pixels(scene, day);
  other.join();
  EXPECT_EQ(day_drawn, day_alone);
  EXPECT_EQ(night_drawn, night_alone);
}

// Once a light's artwork is made its pictures are drawn side by side: four
// moments drawn on four threads at once, on a scene that has drawn nothing
// yet (one of them makes the artwork while the others wait), have the pixels
// each has when drawn alone, one after another.
TEST_F(PanelSceneTest, PicturesInOneLightDrawnAtOnceAreThoseDrawnAlone) {
  // Needles, readout, icon and lamp in a different place in each moment.
  const auto flown = [](panelhost::PanelScene& scene) {
    std::vector<panelhost::PanelMoment> moments;
    for (int i = 0; i < 4; ++i) {
      for (auto [token, value] : {std::pair<std::uint32_t, double>{0x201, 20.0 * i},
                                  {0x301, i % 2},
                                  {0x501, 100.0 + 111 * i},
                                  {0x601, (i + 1) % 2}}) {
        scene.panel().set_var(token, value);
      }
      scene.update(3);
      moments.push_back(scene.capture());
    }
    return moments;
  };
  std::vector<std::string> alone;
  {
    panelhost::PanelScene scene(standard_cfg(), {gauges()});
    for (const panelhost::PanelMoment& moment : flown(scene)) alone.push_back(drawn_pixels(scene, moment));
  }
  for (std::size_t i = 1; i < alone.size(); ++i) {
    EXPECT_NE(alone[i], alone[i - 1]) << "each moment must look different for the check to mean anything";
  }

  panelhost::PanelScene scene(standard_cfg(), {gauges()});
  const std::vector<panelhost::PanelMoment> moments = flown(scene);
  std::vector<std::string> drawn(moments.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < moments.size(); ++i) {
    threads.emplace_back([&, i] { drawn[i] = drawn_pixels(scene, moments[i]); });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < moments.size(); ++i) EXPECT_EQ(drawn[i], alone[i]) << "moment " << i;
}

TEST_F(PanelSceneTest, FailuresNameTheLineAtFault) {
  fs::path bare = temp.path() / "bare";
  fs::create_directories(bare);
  fs::copy_file(FIXTURE_ART_PATH, bare / "fixture_art.so");
  struct Case {
    std::string text;
    std::vector<panelhost::GaugeFolder> folders;
    std::string message;  // after "<path of panel.cfg>:"
  };
  const std::vector<Case> cases = {
      {"[Window00]\nsize_mm=10,10\ngauge00=nosuch!art.dial, 0, 0, 10\n",
       {gauges()},
       "3: no module 'nosuch' (nosuch.so or nosuch.gau) in the gauge folders: " + gauges().string()},
      {"[Window00]\nsize_mm=10,10\ngauge00=fixture_art!art.dial, 0, 0, 10\ngauge01=fixture_art!nosuch, 0, 0, 10\n",
       {gauges()},
       "4: module 'fixture_art' has no gauge 'nosuch'; its gauges are: 'art.dial', 'art.small'"},
      {"[Window00]\nfile=missing.bmp\n",
       {gauges()},
       "1: background of window 0: cannot read bitmap " + (temp.path() / "panel" / "missing.bmp").string() +
           ": no such file"},
      {"\n[Window00]\nposition=3\n", {gauges()}, "2: window 0 needs size_mm= or file="},
      {"[Window00]\nsize_mm=10,10\ngauge00=fixture_art!art.dial, 0, 0, 10\n",
       {bare},
       "3: no artwork for " + (bare / "fixture_art.so").string() +
           ": neither fixture_art.gau nor fixture_art.rc beside it"},
  };
  for (const Case& c : cases) {
    fs::path path = cfg(c.text);
    try {
      // Strict: a missing module is an error too (else see MissingModulesBecomePlaceholders).
      panelhost::PanelScene scene(path, c.folders, {}, {.strict = true, .warn = {}});
      ADD_FAILURE() << "built: " << c.text;
    } catch (const panelhost::HostError& error) {
      EXPECT_EQ(std::string(error.what()), path.string() + ":" + c.message);
    }
  }
}

// A module in no folder (another aircraft's): its lines become placeholders
// at their places, in the picture's drawing order, that take a press and do
// nothing with it; the scene says so once per module.
TEST_F(PanelSceneTest, MissingModulesBecomePlaceholders) {
  const fs::path path =
      cfg("[Window00]\nsize_mm=200,150\nposition=0\n"
          "gauge00=fixture_art!art.dial, 10, 20, 60\n"
          "gauge01=radar!screen, 30, 30, 20, 10\n"  // over part of the dial
          "gauge02=radar!knob, 100, 100, 30\n"
          "[Window01]\nsize_mm=100,50\nposition=2\n"
          "gauge00=radar!mode, 5, 6\n"
          "gauge01=clock!clock, 50, 0, 10, 10\n");
  std::vector<std::string> warnings;
  panelhost::PanelScene scene(path, {gauges()}, {},
                              {.strict = false, .warn = [&](const std::string& line) { warnings.push_back(line); }});
  const std::string folders = " in the gauge folders: " + gauges().string() + "; ";
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          path.string() + ":5: module 'radar' not found (radar.so or radar.gau)" + folders +
                              "its 3 gauges are drawn as placeholders",
                          path.string() + ":11: module 'clock' not found (clock.so or clock.gau)" + folders +
                              "its gauge is drawn as a placeholder",
                      }));
  ASSERT_EQ(scene.gauges().size(), 1u);
  struct Expected {
    const char* name;
    panelhost::PanelRect rect;  // in picture pixels: the side window starts at x 200
    bool sized;
  };
  const Expected expected[] = {
      {"screen", {30, 30, 20, 10}, true},
      {"knob", {100, 100, 30, 30}, false},  // a width alone: a square
      {"mode", {205, 6, panelhost::PLACEHOLDER_SIDE, panelhost::PLACEHOLDER_SIDE}, false},
      {"clock", {250, 0, 10, 10}, true},
  };
  ASSERT_EQ(scene.placeholders().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const panelhost::ScenePlaceholder& placeholder = scene.placeholders()[i];
    EXPECT_EQ(placeholder.name, expected[i].name);
    EXPECT_DOUBLE_EQ(placeholder.rect.x, expected[i].rect.x) << placeholder.name;
    EXPECT_DOUBLE_EQ(placeholder.rect.y, expected[i].rect.y) << placeholder.name;
    EXPECT_DOUBLE_EQ(placeholder.rect.width, expected[i].rect.width) << placeholder.name;
    EXPECT_DOUBLE_EQ(placeholder.rect.height, expected[i].rect.height) << placeholder.name;
    EXPECT_EQ(placeholder.sized, expected[i].sized) << placeholder.name;
  }

  scene.update();
  events(scene);
  // The dial's click area, at (12, 22) and under the screen at (35, 35).
  const panelhost::SceneHit dial = scene.mouse_down(12, 22);
  scene.mouse_up();
  EXPECT_TRUE(dial.taken);
  EXPECT_EQ(events(scene).size(), 1u);
  for (const auto& [x, y] : {std::pair{35.0, 35.0}, std::pair{110.0, 110.0}, std::pair{210.0, 10.0}}) {
    const panelhost::SceneHit hit = scene.mouse_down(x, y);
    scene.mouse_move(x + 3, y + 3);
    scene.mouse_up();
    EXPECT_EQ(hit.gauge, nullptr) << x << ", " << y;
    ASSERT_NE(hit.placeholder, nullptr) << x << ", " << y;
    EXPECT_FALSE(hit.taken);
    EXPECT_EQ(scene.gauge_at(x, y), nullptr);
    EXPECT_TRUE(events(scene).empty()) << x << ", " << y;
  }
  EXPECT_EQ(scene.mouse_down(35, 35).placeholder->name, "screen");
}

TEST_F(PanelSceneTest, NothingIsBuiltFromAHalfReadFile) {
  // The first gauge line names a module that is nowhere to be found; the
  // file's own fault, further down, is what is reported.
  fs::path path =
      cfg("[Window00]\nsize_mm=100,100\n"
          "gauge00=nosuch!art.dial, 0, 0, 10\n"
          "gauge01=fixture_art!art.dial, 0, 0, 10\n"
          "gauge02=fixture_art!art.small 0 0 10\n");
  try {
    panelhost::PanelScene scene(path, {gauges()});
    ADD_FAILURE();
  } catch (const panelhost::HostError& error) {
    EXPECT_EQ(std::string(error.what()),
              path.string() + ":5: expected gaugeNN=module!gauge, x, y[, w[, h[, parameters]]]");
  }
}

// --- panelhost render

using hosttest::Output;
using hosttest::read_all;
using hosttest::run;

// Runs with PANELHOST_MODULE_PATH set as given (unset for null), then puts it back.
class ModulePathSetting {
 public:
  explicit ModulePathSetting(const char* value) {
    if (const char* old = std::getenv("PANELHOST_MODULE_PATH")) saved_ = old;
    if (value != nullptr) {
      setenv("PANELHOST_MODULE_PATH", value, 1);
    } else {
      unsetenv("PANELHOST_MODULE_PATH");
    }
  }
  ~ModulePathSetting() {
    if (saved_) {
      setenv("PANELHOST_MODULE_PATH", saved_->c_str(), 1);
    } else {
      unsetenv("PANELHOST_MODULE_PATH");
    }
  }
  ModulePathSetting(const ModulePathSetting&) = delete;
  ModulePathSetting& operator=(const ModulePathSetting&) = delete;

 private:
  std::optional<std::string> saved_;
};

TEST_F(PanelSceneTest, RenderCommandDrawsThePanelAfterTheUpdatesWithTheVariablesSet) {
  fs::path path = cfg("[Window00]\nsize_mm=120,100\ngauge00=fixture_art!art.dial, 0, 0, 120\n");
  fs::path frame = temp.path() / "out" / "frame.png";
  struct Case {
    std::vector<std::string> extra;
    std::uint32_t icon;  // colour at the icon
    std::uint32_t lamp;  // colour at the lamp hidden at load
  };
  const Case cases[] = {
      {{"--set", "0x301=1"}, arttest::ICON_COLOURS[1], arttest::BACKGROUND},
      {{"--set", "769=2.5", "--set", "0x601=1"}, arttest::ICON_COLOURS[2], arttest::LAMP_WHITE},
      // Before any update the icon has shown nothing yet and the lamp is as declared.
      {{"--set", "0x301=1", "--set", "0x601=1", "--updates", "0"}, arttest::ICON_COLOURS[0], arttest::BACKGROUND},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render",       "--panel",  path.string(),    "--out",
                                     frame.string(), "--gauges", gauges().string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Output result = run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "wrote " + frame.string() + " (120 x 100)\n");
    Surface image = load_png(frame);
    EXPECT_EQ(pixel(image.get(), 9, 9), c.icon) << c.extra[1];
    EXPECT_EQ(pixel(image.get(), 9, 44), c.lamp) << c.extra[1];
  }
}

TEST_F(PanelSceneTest, RenderCommandFindsModulesByTheDocumentedRule) {
  fs::path path = cfg("[Window00]\nsize_mm=120,100\ngauge00=fixture_art!art.dial, 0, 0, 120\n");
  fs::path frame = temp.path() / "frame.png";
  {
    // Unset: the gauges folder beside the panel's folder, where a native
    // module is not loaded (a .gau would be: see HostileInput).
    ModulePathSetting setting(nullptr);
    Output result = run({"render", "--panel", path.string(), "--out", frame.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("is native code beside the panel"), std::string::npos) << result.err;
  }
  {
    // Set: its folders, and only those (the gauge is drawn as a placeholder).
    ModulePathSetting setting("/nonexistent");
    Output result = run({"render", "--panel", path.string(), "--out", frame.string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.err.find("module 'fixture_art' not found (fixture_art.so or fixture_art.gau) in the gauge "
                              "folders: /nonexistent; its gauge is drawn as a placeholder"),
              std::string::npos)
        << result.err;
  }
  {
    ModulePathSetting setting(("/nonexistent:" + gauges().string()).c_str());
    Output result = run({"render", "--panel", path.string(), "--out", frame.string()});
    EXPECT_EQ(result.status, 0) << result.err;
  }
}

TEST_F(PanelSceneTest, RenderCommandUsageErrorsExitTwoAndFailuresOne) {
  fs::path good = cfg("[Window00]\nsize_mm=120,100\ngauge00=fixture_art!art.dial, 0, 0, 120\n");
  fs::path frame = temp.path() / "never.png";
  const std::string g = good.string();
  const std::string f = frame.string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"render"}, 2, "panelhost: render: needs --out FRAME.png (try 'panelhost help render')\n"},
      {{"render", "--panel", g}, 2, "panelhost: render: needs --out FRAME.png (try 'panelhost help render')\n"},
      {{"render", "--panel", g, "--out"}, 2, "panelhost: render: --out needs a value (try 'panelhost help render')\n"},
      {{"render", "--panel", g, "--out", f, "--fast"},
       2,
       "panelhost: render: unknown option '--fast' (try 'panelhost help render')\n"},
      {{"render", "--panel", g, "--out", f, "--updates", "-1"},
       2,
       "panelhost: render: --updates takes a whole number from 0 to 1000000, not '-1' (try 'panelhost help render')\n"},
      {{"render", "--panel", g, "--out", f, "--updates", "2x"},
       2,
       "panelhost: render: --updates takes a whole number from 0 to 1000000, not '2x' (try 'panelhost help render')\n"},
      {{"render", "--panel", g, "--out", f, "--set", "0x301"},
       2,
       "panelhost: render: --set takes TOKEN=VALUE (TOKEN decimal or 0x-hex, VALUE a number), not '0x301' (try "
       "'panelhost help render')\n"},
      {{"render", "--panel", g, "--out", f, "--set", "0x=1"},
       2,
       "panelhost: render: --set takes TOKEN=VALUE (TOKEN decimal or 0x-hex, VALUE a number), not '0x=1' (try "
       "'panelhost help render')\n"},
      {{"render", "--panel", g, "--out", f, "--set", "-5=1"},
       2,
       "panelhost: render: --set takes TOKEN=VALUE (TOKEN decimal or 0x-hex, VALUE a number), not '-5=1' (try "
       "'panelhost help render')\n"},
      {{"render", "--panel", g, "--out", f, "--set", "5=one"},
       2,
       "panelhost: render: --set takes TOKEN=VALUE (TOKEN decimal or 0x-hex, VALUE a number), not '5=one' (try "
       "'panelhost help render')\n"},
      {{"render", "--panel", (temp.path() / "none.cfg").string(), "--out", f, "--gauges", gauges().string()},
       1,
       "panelhost: cannot read panel.cfg " + (temp.path() / "none.cfg").string() + ": no such file\n"},
      {{"render", "--panel", g, "--out", "/etc/hostname/x.png", "--gauges", gauges().string()},
       1,
       "panelhost: cannot write picture '/etc/hostname/x.png': '/etc/hostname' is not a folder\n"},
  };
  for (const Case& c : cases) {
    Output result = run(c.args);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
  }
  EXPECT_FALSE(fs::exists(frame));

  // A malformed file: one line naming it, and no picture.
  fs::path bad = cfg("[Window00]\nsize_mm=120,100\ngauge00=fixture_art!art.dial, 0\n");
  Output result = run({"render", "--panel", bad.string(), "--out", f, "--gauges", gauges().string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "panelhost: " + bad.string() + ":3: expected gaugeNN=module!gauge, x, y[, w[, h[, parameters]]]\n");
  EXPECT_FALSE(fs::exists(frame));
}

TEST_F(PanelSceneTest, HelpListsTheRenderCommand) {
  Output result = run({"help", "render"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.rfind("usage: panelhost render [--panel PANEL.cfg] --out FRAME.png", 0), 0u) << result.out;
}

// --- the panel scripts' render command

TEST_F(PanelSceneTest, ScriptRenderUsesTheArtworkWhenFoundElseTheSchematic) {
  fs::path with_art = temp.path() / "with.png";
  fs::path schematic = temp.path() / "schematic.png";
  const std::string script = "load " + (gauges() / "fixture_art.so").string() + "\n" +
                             "place fixture_art art.dial\nset 0x301 2\nupdate\n"
                             "render art.dial " +
                             with_art.string() + "\n";
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_EQ(panelhost::run_script(script, "test", out, err), 0) << read_all(err);
  std::fclose(out);
  Surface image = load_png(with_art);
  EXPECT_EQ(cairo_image_surface_get_width(image.get()), 120);
  EXPECT_EQ(cairo_image_surface_get_height(image.get()), 100);
  EXPECT_EQ(pixel(image.get(), 9, 9), arttest::ICON_COLOURS[2]);

  // The module in the build folder has no artwork beside it.
  const std::string bare = std::string("load ") + FIXTURE_ART_PATH + "\nplace fixture_art art.dial\nupdate\n" +
                           "render art.dial " + schematic.string() + "\n";
  out = std::tmpfile();
  err = std::tmpfile();
  ASSERT_EQ(panelhost::run_script(bare, "test", out, err), 0) << read_all(err);
  std::fclose(out);
  Surface drawing = load_png(schematic);
  // The schematic picture is drawn at twice the size, with a title strip.
  EXPECT_GE(cairo_image_surface_get_width(drawing.get()), 240);
  EXPECT_NE(pixel(drawing.get(), 9, 9), arttest::ICON_COLOURS[0]);
}

}  // namespace
