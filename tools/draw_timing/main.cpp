// panel_draw_timing: how long one frame of a panel takes to draw.
//
//   panel_draw_timing PANEL_CFG GAUGE_FOLDER... [--frames N] [--scales S,S,...]
//
// Builds the panel, updates it once, then for each output scale (default
// 0.5, 1 and 2) draws N frames (default 200) into one surface of the scaled
// panel's size and prints the first frame's time (which makes the scaled
// copies of the artwork) and the minimum and median of the rest.
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "scene/panel_scene.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<double> parse_scales(const std::string& text) {
  std::vector<double> scales;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    scales.push_back(std::stod(text.substr(start, end - start)));
    start = end + 1;
  }
  return scales;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 3) {
      std::fprintf(stderr, "usage: panel_draw_timing PANEL_CFG GAUGE_FOLDER... [--frames N] [--scales S,S,...]\n");
      return 2;
    }
    std::vector<std::filesystem::path> folders;
    int frames = 200;
    std::vector<double> scales = {0.5, 1.0, 2.0};
    for (int i = 2; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--frames" && i + 1 < argc) {
        frames = std::max(2, std::stoi(argv[++i]));
      } else if (arg == "--scales" && i + 1 < argc) {
        scales = parse_scales(argv[++i]);
      } else {
        folders.emplace_back(arg);
      }
    }
    panelhost::PanelScene scene(argv[1], panelhost::panel_gauge_folders(argv[1], folders));
    scene.update();
    std::printf("%-6s %-11s %12s %12s %12s\n", "scale", "size", "first ms", "min ms", "median ms");
    for (double scale : scales) {
      const int width = std::max(1, static_cast<int>(std::ceil(scene.width() * scale)));
      const int height = std::max(1, static_cast<int>(std::ceil(scene.height() * scale)));
      std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
          cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
      std::vector<double> times;
      for (int frame = 0; frame < frames; ++frame) {
        const auto start = Clock::now();
        cairo_t* cr = cairo_create(surface.get());
        cairo_scale(cr, scale, scale);
        scene.draw(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface.get());
        times.push_back(ms_since(start));
      }
      const double first = times.front();
      times.erase(times.begin());
      std::sort(times.begin(), times.end());
      const std::string size = std::to_string(width) + "x" + std::to_string(height);
      std::printf("%-6g %-11s %12.3f %12.3f %12.3f\n", scale, size.c_str(), first, times.front(),
                  times[times.size() / 2]);
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "panel_draw_timing: %s\n", error.what());
    return 1;
  }
}
