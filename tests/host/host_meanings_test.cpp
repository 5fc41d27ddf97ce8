// What the host makes of the gauges' declarations (runtime/meanings.h): the
// tables held against both modules' real declarations and the README, the
// failure model on the real gauges, and the panel drawn in the dark.
#include <cstring>
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "draw/artwork.h"
#include "runtime/meanings.h"
#include "runtime/panel.h"
#include "scene/panel_scene.h"

namespace {

namespace fs = std::filesystem;
using namespace panelhost;

const char* const MODULES[] = {ENGINE_PANEL_PATH, AUTOPILOT_PANEL_PATH};

// Every cursor code, help id, failure key and action the modules declare.
struct Declared {
  std::set<std::int32_t> cursors;
  std::set<std::uint32_t> help_ids;
  std::set<std::uint32_t> keys;
  std::set<std::uint32_t> actions;
};

Declared declared() {
  Declared out;
  for (const char* path : MODULES) {
    Panel panel;
    const ModuleInfo& module = panel.module(panel.load_module(path));
    for (GaugeHeader* gauge : module.gauges) {
      for (std::size_t i = 0; i + 1 < mouse_area_count(gauge->mouse_areas); ++i) {
        const MouseArea& area = gauge->mouse_areas[i];
        if (area.kind != AREA_PARENT && area.kind != AREA_CHILD) continue;
        out.cursors.insert(area.cursor);
        if (area.help_id != 0) out.help_ids.insert(area.help_id);
      }
      for (auto [element, depth] : element_tree(gauge)) {
        for (const FailureRecord* r = element->failures; r != nullptr && r->key != 0; ++r) {
          out.keys.insert(r->key);
          out.actions.insert(r->action);
        }
      }
    }
  }
  return out;
}

template <typename Row, typename Code>
std::set<Code> codes(std::span<const Row> table, Code Row::*field) {
  std::set<Code> out;
  for (const Row& row : table) out.insert(row.*field);
  return out;
}

// Every code either module uses has an entry, and no entry goes unused.
TEST(HostMeanings, TablesMatchTheModulesDeclarations) {
  const Declared used = declared();
  EXPECT_EQ(codes(cursor_table(), &CursorMeaning::code), used.cursors);
  EXPECT_EQ(codes(help_table(), &HelpMeaning::id), used.help_ids);
  EXPECT_EQ(codes(failure_key_table(), &FailureKeyMeaning::key), used.keys);
  EXPECT_EQ(codes(failure_action_table(), &FailureActionMeaning::action), used.actions);
  for (const HelpMeaning& help : help_table()) EXPECT_FALSE(help.text.empty()) << help.id;
}

std::string hex_code(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// The README's table says what the code does, row for row.
TEST(HostMeanings, ReadmeTableHoldsEveryRow) {
  std::ifstream file(README_PATH);
  std::stringstream content;
  content << file.rdbuf();
  const std::string readme = content.str();
  std::vector<std::string> rows;
  for (const CursorMeaning& c : cursor_table()) {
    rows.push_back("| cursor | " + std::to_string(c.code) + " | " + std::string(c.name) + " | CSS cursor `" +
                   std::string(c.css) + "` |");
  }
  for (const HelpMeaning& h : help_table())
    rows.push_back("| help | " + hex_code(h.id) + " | " + std::string(h.text) + " | the area's help text |");
  for (const FailureKeyMeaning& k : failure_key_table()) {
    rows.push_back("| failure key | " + hex_code(k.key) + " | " + std::string(k.system) +
                   " | the system it stands for |");
  }
  for (const FailureActionMeaning& a : failure_action_table()) {
    rows.push_back("| failure action | " + std::to_string(a.action) + " | " + std::string(a.name) + " | " +
                   std::string(a.effect_text) + " |");
  }
  for (const LightMeaning& l : light_table()) {
    rows.push_back("| light | " + std::string(l.name) + " | ambient light | " + std::string(l.effect_text) + " |");
  }
  for (const std::string& row : rows) EXPECT_NE(readme.find(row), std::string::npos) << "README lacks: " << row;
}

TEST(HostMeanings, AreaHelpIsTheNearestEnclosingParents) {
  // A gauge-wide parent with help, a nested parent without, one with.
  const MouseArea areas[] = {
      {.kind = AREA_PARENT, .help_id = 0xAB70},  // 0
      {.kind = AREA_PARENT, .help_id = 0xAD94},  // 1
      {.kind = AREA_CHILD},                      // 2: 0xAD94's
      {.kind = AREA_END_PARENT},                 // 3
      {.kind = AREA_CHILD},                      // 4: 0xAB70's, past the closed parent
      {.kind = AREA_CHILD, .help_id = 0xAD81},   // 5: its own
      {.kind = AREA_CHILD, .help_id = 0x1234},   // 6: an id without text
      {.kind = AREA_END_PARENT},
      {.kind = AREA_END_LIST},
  };
  EXPECT_EQ(area_help(areas, 2), help_meaning(0xAD94)->text);
  EXPECT_EQ(area_help(areas, 4), help_meaning(0xAB70)->text);
  EXPECT_EQ(area_help(areas, 5), help_meaning(0xAD81)->text);
  EXPECT_EQ(area_help(areas, 6), "");
  EXPECT_EQ(cursor_name(3), "left arrow");
  EXPECT_EQ(cursor_name(77), "code 77");
}

// ---------------------------------------------------------------------------
// Failures on the real gauges.

class FailureTest : public ::testing::Test {
 protected:
  FailureTest() {
    engine = panel.load_module(ENGINE_PANEL_PATH);
    autopilot = panel.load_module(AUTOPILOT_PANEL_PATH);
    panel.set_var(0x2F1, 28.0);  // bus powered: the dials may light
  }
  Panel panel;
  ModuleId engine = 0;
  ModuleId autopilot = 0;
};

// Key x action over the declarations: which elements a failed key reaches
// and what they do. Indexes are update order (the dials' chain positions).
TEST_F(FailureTest, EachKeyReachesTheElementsThatNameIt) {
  struct Case {
    const char* gauge;
    std::size_t index;
    std::uint32_t key;
    FailureEffect effect;
    const char* why;
  };
  const Case cases[] = {
      {"torque1", 8, 0x14, FailureEffect::FROZEN, "torque needle, {0x14, 2}"},
      {"torque1", 4, 0x14, FailureEffect::FROZEN, "target marker, {0x14, 2}"},
      {"torque1", 3, 0x14, FailureEffect::DARK, "readout, {0x14, 3}"},
      {"torque1", 6, 0x14, FailureEffect::NONE, "reference marker, empty list"},
      {"torque1", 0, 0x14, FailureEffect::NONE, "dial case, empty list"},
      {"torque1", 3, 0x15, FailureEffect::NONE, "readout names 0x14 only"},
      {"throttle.levers", 1, 0x14, FailureEffect::NONE, "quadrant, {0x14, 0}"},
      {"power.management", 1, 0x14, FailureEffect::DARK, "target readout"},
      {"Autopilot display", 10, 0x15, FailureEffect::DARK, "display string, {0x15, 3}"},
      {"Autopilot display", 10, 0x14, FailureEffect::NONE, "display names 0x15 only"},
      {"Autopilot controls", 5, 0x15, FailureEffect::DARK, "AP lamp, {0x15, 3}"},
      {"vs_wheel", 1, 0x14, FailureEffect::DARK, "wheel picture, {0x14, 3}"},
      {"hdg_knob", 1, 0x14, FailureEffect::NONE, "knob picture, empty list"},
      {"hdg_knob", 1, 0x15, FailureEffect::NONE, "knob picture, empty list"},
  };
  std::map<std::string, GaugeId> placed;
  for (const Case& c : cases) {
    if (!placed.contains(c.gauge)) {
      const bool engine_gauge = std::string(c.gauge).find("utopilot") == std::string::npos &&
                                std::string(c.gauge) != "vs_wheel" && std::string(c.gauge) != "hdg_knob";
      placed[c.gauge] = panel.place(engine_gauge ? engine : autopilot, c.gauge);
    }
  }
  for (const Case& c : cases) {
    panel.set_failed(c.key, true);
    EXPECT_EQ(panel.element(placed[c.gauge], c.index).failure, c.effect) << c.gauge << " " << c.index << ": " << c.why;
    panel.set_failed(c.key, false);
    EXPECT_EQ(panel.element(placed[c.gauge], c.index).failure, FailureEffect::NONE) << c.gauge << " repaired";
  }
}

TEST_F(FailureTest, FrozenNeedleHoldsAndTurnsOnOnceRepaired) {
  const GaugeId torque = panel.place(engine, "torque1");
  panel.set_var(0x275, 0.3);
  panel.update(60);
  const double at_failure = panel.element(torque, 8).needle_angle;
  ASSERT_FALSE(std::isnan(at_failure));
  panel.set_failed(0x14, true);
  panel.set_var(0x275, 0.9);
  panel.update(60);
  EXPECT_EQ(panel.element(torque, 8).needle_angle, at_failure);
  EXPECT_DOUBLE_EQ(panel.element(torque, 8).value, 0.9);  // the gauge still computes
  panel.set_failed(0x14, false);
  panel.update(1);
  const double one_step = panel.element(torque, 8).needle_angle;
  EXPECT_GT(one_step, at_failure);  // turns on from where it stood, at most its rate
  EXPECT_LE(one_step - at_failure, 6.0 * M_PI / 180.0 + 1e-9);
  panel.update(60);
  EXPECT_GT(panel.element(torque, 8).needle_angle, one_step);
}

TEST_F(FailureTest, DarkReadoutIsBlankAndShowsAgainOnceRepaired) {
  const GaugeId torque = panel.place(engine, "torque1");
  panel.set_var(0x275, 0.5);
  panel.update(2);
  panel.set_failed(0x14, true);
  panel.update(2);
  EXPECT_EQ(panel.element(torque, 3).text, " 50");
  EXPECT_EQ(panel.element(torque, 3).shown_text(), "");
  // Unchanged text while failed: the host's copy of the text stays right.
  panel.set_failed(0x14, false);
  EXPECT_EQ(panel.element(torque, 3).shown_text(), " 50");
  panel.set_var(0x275, 0.6);
  panel.update(1);
  EXPECT_EQ(panel.element(torque, 3).shown_text(), " 60");
}

TEST_F(FailureTest, FrozenTextHoldsAndGaugesPlacedWhileFailedFollow) {
  panel.set_failed(0x14, true);
  // Placed after the failure: already dark.
  const GaugeId torque = panel.place(engine, "torque2");
  panel.update(1);
  EXPECT_EQ(panel.element(torque, 3).failure, FailureEffect::DARK);
  EXPECT_THROW(panel.set_failed(0, true), HostError);
  EXPECT_EQ(failure_list(panel.failed_keys()), "0x14");
}

// ---------------------------------------------------------------------------
// The default panel in the dark.

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

Surface draw(const PanelScene& scene) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, scene.width(), scene.height()), cairo_surface_destroy);
  cairo_t* cr = cairo_create(surface.get());
  scene.draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface.get());
  return surface;
}

std::uint32_t at(cairo_surface_t* s, int x, int y) {
  const auto* row =
      cairo_image_surface_get_data(s) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(s);
  return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
}

class DarkPanelTest : public ::testing::Test {
 protected:
  DarkPanelTest()
      : scene(fs::path(PANELS_BUILD_DIR) / "turboprop" / "panel.cfg",
              {fs::path(ENGINE_PANEL_PATH).parent_path(), fs::path(AUTOPILOT_PANEL_PATH).parent_path()}) {
    scene.panel().set_var(0x2F1, 28.0);
    scene.panel().set_var(0x275, 0.7);
    scene.panel().set_var(0x288, 0.4);
    scene.update(300);  // needles and levers at rest: only the lights differ between pictures
  }
  Surface lights(double on, AmbientLight light) {
    scene.set_light(light);
    scene.panel().set_var(0xA, on);
    scene.update(3);
    return draw(scene);
  }
  PanelScene scene;
};

// Where the lit pairs stand on the panel: each element with FLAG_LIT and
// the unlit copy at its place, as boxes of panel pixels (a needle's turns
// about its pivot included).
std::vector<PanelRect> lit_places(const PanelScene& scene) {
  std::vector<PanelRect> boxes;
  for (std::size_t g = 0; g < scene.gauges().size(); ++g) {
    const SceneGauge& gauge = scene.gauges()[g];
    for (const ElementView& view : scene.panel().elements(gauge.id)) {
      if ((view.element->image_flags & FLAG_LIT) == 0 || view.element->kind == STRING) continue;
      const Element& e = *view.element;
      double x0 = e.position.x - e.offset.x;
      double y0 = e.position.y - e.offset.y;
      double x1 = x0 + 400;
      double y1 = y0 + 400;
      if (e.kind == NEEDLE) {
        const double reach = 160;  // the longest needle bitmap, turned any way
        x0 = e.position.x - reach;
        y0 = e.position.y - reach;
        x1 = e.position.x + reach;
        y1 = e.position.y + reach;
      }
      // The dials' faces are at most 400 pixels a side; and the lit pairs
      // stay within their gauge's rectangle.
      const double left = std::max(gauge.rect.x, gauge.rect.x + x0 * gauge.scale_x - 1);
      const double top = std::max(gauge.rect.y, gauge.rect.y + y0 * gauge.scale_y - 1);
      const double right = std::min(gauge.rect.x + gauge.rect.width, gauge.rect.x + x1 * gauge.scale_x + 1);
      const double bottom = std::min(gauge.rect.y + gauge.rect.height, gauge.rect.y + y1 * gauge.scale_y + 1);
      boxes.push_back({left, top, right - left, bottom - top});
    }
  }
  return boxes;
}

TEST_F(DarkPanelTest, AtNightThePanelLightsChangeOnlyTheLitElements) {
  const Surface off = lights(0.0, AmbientLight::NIGHT);
  const Surface on = lights(1.0, AmbientLight::NIGHT);
  const std::vector<PanelRect> boxes = lit_places(scene);
  ASSERT_FALSE(boxes.empty());
  // Within the dials' gauges; no lit element elsewhere.
  std::map<std::string, std::size_t> differing;  // by gauge
  std::size_t outside = 0;
  for (int y = 0; y < scene.height(); ++y) {
    for (int x = 0; x < scene.width(); ++x) {
      if (at(on.get(), x, y) == at(off.get(), x, y)) continue;
      bool inside = false;
      for (const PanelRect& box : boxes) inside = inside || box.contains(x + 0.5, y + 0.5);
      if (!inside) ++outside;
      const SceneGauge* g = scene.gauge_at(x, y);
      ++differing[g != nullptr ? g->name : "(no gauge)"];
    }
  }
  EXPECT_EQ(outside, 0u);
  // The four dials, each visibly lit (a dial is some 200 x 200 pixels here).
  std::set<std::string> lit_gauges;
  for (const auto& [name, count] : differing) {
    lit_gauges.insert(name);
    EXPECT_GT(count, 1000u) << name;
  }
  EXPECT_EQ(lit_gauges, (std::set<std::string>{"torque1", "torque2", "proprpm1", "proprpm2"}));
  // Backlit markings are brighter than any unlit pixel of the same place.
  std::uint32_t brightest_on = 0;
  std::uint32_t brightest_off = 0;
  const SceneGauge* dial = scene.find_gauge("torque1");
  for (int y = static_cast<int>(dial->rect.y); y < dial->rect.y + dial->rect.height; ++y) {
    for (int x = static_cast<int>(dial->rect.x); x < dial->rect.x + dial->rect.width; ++x) {
      brightest_on = std::max(brightest_on, (at(on.get(), x, y) >> 8) & 0xFF);
      brightest_off = std::max(brightest_off, (at(off.get(), x, y) >> 8) & 0xFF);
    }
  }
  EXPECT_GT(brightest_on, 200u);
  EXPECT_LT(brightest_off, 200u);
}

TEST_F(DarkPanelTest, ByDayThePanelLightsChangeNoPixel) {
  const Surface off = lights(0.0, AmbientLight::DAY);
  const Surface on = lights(1.0, AmbientLight::DAY);
  const std::size_t bytes = static_cast<std::size_t>(cairo_image_surface_get_stride(on.get())) * scene.height();
  EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(on.get()), cairo_image_surface_get_data(off.get()), bytes), 0);
}

TEST(Shading, DimsUnlitAndBacklightsMarkings) {
  struct Case {
    std::uint32_t rgb;
    Shading shading;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {0xFFFFFF, Shading::PLAIN, 0xFFFFFF},         {0xFFFFFF, Shading::NIGHT_DIMMED, 0x333333},  // 20 %
      {0x646464, Shading::DUSK_DIMMED, 0x373737},                                                 // 55 %
      {0x202020, Shading::NIGHT_BACKLIT, 0x060606},  // dark paint: dimmed as unlit
      {0xFFFFFF, Shading::NIGHT_BACKLIT, 0xFFEDB8},  // a marking: full, warm
  };
  for (const Case& c : cases) EXPECT_EQ(shade_pixel(c.rgb, c.shading), c.expected) << std::hex << c.rgb;
}

// A whole image shaded at once works out each colour once and keeps it in a
// small table: every pixel must still be what shade_pixel makes of it, also
// for colours that meet in the table and push each other out, and what lies
// beyond a row's width (and the transparent pixels) must stay as it was.
TEST(Shading, AnImageIsShadedAsPixelByPixel) {
  constexpr std::size_t WIDTH = 61;
  constexpr std::size_t STRIDE = 64;
  constexpr std::size_t HEIGHT = 90;
  constexpr std::uint32_t PADDING = 0x12345678;
  std::vector<std::uint32_t> image(STRIDE * HEIGHT, PADDING);
  // About 5,000 colours, each met again a few hundred pixels on, when
  // others have had time to take its place; every seventh pixel transparent.
  std::uint32_t random = 1;
  std::vector<std::uint32_t> colours;
  for (std::size_t y = 0; y < HEIGHT; ++y) {
    for (std::size_t x = 0; x < WIDTH; ++x) {
      random = random * 1103515245u + 12345u;
      std::uint32_t pixel = 0xFF000000u | (random >> 8);
      if (colours.size() > 300 && random % 3 == 0) pixel = colours[colours.size() - 300 + random % 7];
      colours.push_back(pixel);
      image[y * STRIDE + x] = (y * WIDTH + x) % 7 == 0 ? 0u : pixel;
    }
  }
  for (Shading shading :
       {Shading::PLAIN, Shading::DUSK_DIMMED, Shading::DUSK_BACKLIT, Shading::NIGHT_DIMMED, Shading::NIGHT_BACKLIT}) {
    std::vector<std::uint32_t> shaded = image;
    shade_pixels(shaded.data(), WIDTH, HEIGHT, STRIDE, shading);
    for (std::size_t i = 0; i < image.size(); ++i) {
      const bool beyond = i % STRIDE >= WIDTH;
      const std::uint32_t expected =
          beyond || image[i] == 0 ? image[i] : 0xFF000000u | shade_pixel(image[i] & 0xFFFFFF, shading);
      ASSERT_EQ(shaded[i], expected) << "pixel " << i << " of " << std::hex << image[i] << ", shading "
                                     << static_cast<int>(shading);
    }
  }
}

}  // namespace
