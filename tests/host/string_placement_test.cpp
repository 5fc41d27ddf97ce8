// Strings on the default panel: every label and number of both modules is
// drawn where no other string draws. Each string is drawn alone (every other
// element of its gauge hidden for the moment) into a picture of its gauge, at
// the scale the panel shows it; no pixel may be inked by two strings of one
// gauge.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "draw/artwork.h"
#include "scene/panel_scene.h"

namespace {

namespace fs = std::filesystem;
using namespace panelhost;

struct Ink {
  std::string what;
  std::vector<bool> pixels;
  int count = 0;
};

// The pixels the element inks when drawn alone.
Ink draw_alone(PanelScene& scene, const SceneGauge& gauge, std::size_t index, const Artwork& artwork) {
  const int width = static_cast<int>(std::ceil(gauge.rect.width));
  const int height = static_cast<int>(std::ceil(gauge.rect.height));
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
  const auto& views = scene.panel().elements(gauge.id);
  std::vector<std::uint32_t> flags;
  for (const ElementView& view : views) flags.push_back(view.element->image_flags);
  for (std::size_t i = 0; i < views.size(); ++i) {
    if (i != index) views[i].element->image_flags |= FLAG_HIDDEN;
  }
  cairo_t* cr = cairo_create(surface.get());
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  draw_gauge(cr, scene.panel(), gauge.id, artwork, gauge.scale_x, gauge.scale_y);
  cairo_destroy(cr);
  for (std::size_t i = 0; i < views.size(); ++i) views[i].element->image_flags = flags[i];
  cairo_surface_flush(surface.get());

  Ink ink;
  ink.what = gauge.name + " element " + std::to_string(index) + " \"" + views[index].text + "\"";
  ink.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      // Faint anti-aliased edges do not count as ink.
      const std::uint32_t p = row[x];
      const bool inked = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 96;
      ink.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = inked;
      ink.count += inked;
    }
  }
  return ink;
}

TEST(StringPlacement, NoStringOfTheDefaultPanelDrawsOverAnother) {
  const fs::path panel = fs::path(PANELS_BUILD_DIR) / "turboprop" / "panel.cfg";
  PanelScene scene(panel, {fs::path(ENGINE_PANEL_PATH).parent_path(), fs::path(AUTOPILOT_PANEL_PATH).parent_path()});
  Panel& host = scene.panel();
  // Powered, with every row of the autopilot display showing, the widest
  // numbers and a sign among them, and a mode word in each of its places.
  // Words that share one box are alternatives (heading or NAV hold, not
  // both), so one lateral mode is on.
  const std::pair<std::uint32_t, double> vars[] = {
      {0x2f1, 28.0}, {0xa, 1.0},      {0x6b, 359.0},   {0x2d, 188.0}, {0x78, -1500.0}, {0x74, 188.0},
      {0x67, 1.0},   {0x6a, 1.0},     {0x69, 0.0},     {0x6c, 1.0},   {0x72, 1.0},     {0x275, 0.88},
      {0x288, 0.88}, {0x2bc, 1188.0}, {0x2c4, 1188.0}, {0x3d, 188.0}, {0x4a, 8888.0},
  };
  for (auto [token, value] : vars) host.set_var(token, value);
  scene.update(20);

  std::map<std::string, std::unique_ptr<Artwork>> artwork;
  int strings = 0;
  for (const SceneGauge& gauge : scene.gauges()) {
    auto& art = artwork[gauge.module];
    if (!art) {
      const fs::path module =
          gauge.module == "engine_panel" ? fs::path(ENGINE_PANEL_PATH) : fs::path(AUTOPILOT_PANEL_PATH);
      art = std::make_unique<Artwork>(find_module_bitmaps(module));
    }
    std::vector<Ink> inks;
    const auto& views = host.elements(gauge.id);
    for (std::size_t i = 0; i < views.size(); ++i) {
      if (views[i].element->kind != STRING || views[i].hidden()) continue;
      const auto* string = element_as<StringElement>(views[i].element);
      if (string->box.x <= 0 || string->box.y <= 0 || views[i].text.find_first_not_of(' ') == std::string::npos) {
        continue;
      }
      inks.push_back(draw_alone(scene, gauge, i, *art));
      EXPECT_GT(inks.back().count, 20) << inks.back().what << " draws (almost) nothing";
      ++strings;
    }
    for (std::size_t a = 0; a < inks.size(); ++a) {
      for (std::size_t b = a + 1; b < inks.size(); ++b) {
        int shared = 0;
        for (std::size_t p = 0; p < inks[a].pixels.size(); ++p) shared += inks[a].pixels[p] && inks[b].pixels[p];
        EXPECT_EQ(shared, 0) << inks[a].what << " and " << inks[b].what << " draw over each other";
      }
    }
  }
  // The display's labels, numbers and mode words, and the engine readouts.
  EXPECT_GE(strings, 15);
}

}  // namespace
