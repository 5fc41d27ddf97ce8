// Pictures of the default panel: a frame at 0.5x, 1x and 2x output scale, a
// snapshot written as PNG, reading a module's bitmaps from its .gau, and the
// memory-bandwidth floor of a frame: a memcpy of as many bytes as the frame
// composites, so a frame's time can be given as a share of that floor.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "draw/bitmaps.h"

namespace {

namespace fs = std::filesystem;

// Output scales, in hundredths.
constexpr int SCALES[] = {50, 100, 200};

// The bytes a frame of the default panel composites at an output scale: the
// frame cleared, the background painted, and every element drawn (static
// images and needles their bitmap, icons the bitmap of the image they show,
// moving images their window, strings with text their box), each as
// destination bytes of 4 per output pixel. What the drawing leaves out counts
// nothing: gauges of hidden windows, hidden elements, elements without a
// bitmap, icons whose image number draws nothing.
double composited_bytes(panelhost::PanelScene& scene, double scale) {
  std::map<std::string, panelhost::BitmapSet> bitmaps;
  double pixels = 2.0 * scene.width() * scene.height();
  for (const panelhost::SceneGauge& gauge : scene.gauges()) {
    if (!scene.windows()[gauge.window].visible) continue;
    auto it = bitmaps.find(gauge.module);
    if (it == bitmaps.end()) {
      for (const fs::path& folder : bench::module_folders()) {
        if (fs::exists(folder / (gauge.module + ".so"))) {
          it = bitmaps.emplace(gauge.module, panelhost::find_module_bitmaps(folder / (gauge.module + ".so"))).first;
          break;
        }
      }
      if (it == bitmaps.end()) continue;
    }
    for (const panelhost::ElementView& view : scene.panel().elements(gauge.id)) {
      const Element& element = *view.element;
      if (view.hidden()) continue;
      double area = 0;
      if (element.kind == STRING) {
        const auto& string = *element_as<StringElement>(const_cast<Element*>(&element));
        if (!view.text.empty()) area = static_cast<double>(string.box.x) * string.box.y;
      } else {
        std::uint32_t id = element.bitmap_id;
        if (element.kind == MOVING_IMAGE) id += 1;
        if (element.kind == ICON) {
          const auto& icon = *element_as<IconElement>(const_cast<Element*>(&element));
          const double number = std::trunc(view.value);
          if (!(number >= 0.0) || number > 0xFFFF || (icon.image_count > 0 && number >= icon.image_count)) continue;
          id += static_cast<std::uint32_t>(number);
        }
        if (const panelhost::Bitmap* bitmap = it->second.find(id))
          area = static_cast<double>(bitmap->width) * bitmap->height;
      }
      pixels += area * gauge.scale_x * gauge.scale_y;
    }
  }
  return 4.0 * pixels * scale * scale;
}

struct Frame {
  explicit Frame(const panelhost::PanelScene& scene, double scale)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(scene.width() * scale),
                                           static_cast<int>(scene.height() * scale)),
                cairo_surface_destroy),
        context(cairo_create(surface.get()), cairo_destroy) {
    cairo_scale(context.get(), scale, scale);
  }
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface;
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context;
};

// A frame of the panel as updated in flight: the gauges lit and showing values.
std::unique_ptr<panelhost::PanelScene> panel_in_flight() {
  auto scene = bench::default_panel();
  scene->update(100);
  return scene;
}

// A frame as the panel draws it frame after frame. The first frame at a scale
// makes the artwork's scaled copies, which later frames reuse: it is drawn
// before the timing starts and reported on its own (first_frame_ms), so that a
// run of few iterations does not take it for a frame.
void frame(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  auto scene = panel_in_flight();
  Frame target(*scene, scale);
  const auto first_start = std::chrono::steady_clock::now();
  scene->draw(target.context.get());
  cairo_surface_flush(target.surface.get());
  state.counters["first_frame_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first_start).count();
  for (auto _ : state) {
    scene->draw(target.context.get());
    cairo_surface_flush(target.surface.get());
  }
  const double bytes = composited_bytes(*scene, scale);
  state.counters["composited_bytes"] = bytes;
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(frame)->Arg(SCALES[0])->Arg(SCALES[1])->Arg(SCALES[2])->Unit(benchmark::kMillisecond);

// The floor: the same number of bytes copied with memcpy between two buffers
// of that size. Like the frame's surface and artwork, they may sit in the
// processor's caches: the floor is a copy of as many bytes, not a trip to
// main memory.
void memory_floor(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  auto scene = panel_in_flight();
  const auto bytes = static_cast<std::size_t>(composited_bytes(*scene, scale));
  std::vector<char> from(bytes, 1);
  std::vector<char> to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.counters["composited_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(memory_floor)->Arg(SCALES[0])->Arg(SCALES[1])->Arg(SCALES[2])->Unit(benchmark::kMillisecond);

// A snapshot of the whole panel at its own size, drawn and written as PNG.
void snapshot(benchmark::State& state) {
  auto scene = panel_in_flight();
  const fs::path folder = fs::temp_directory_path() / ("panel_bench_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (auto _ : state) scene->write_png(folder / "snapshot.png");
  fs::remove_all(folder);
}
BENCHMARK(snapshot)->Unit(benchmark::kMillisecond);

// Reading a Windows module's bitmaps from its .gau, as the host does for a
// panel whose gauges are .gau files: read and checked; their pixels are
// decoded when first drawn.
void gau_loading(benchmark::State& state, std::string module) {
  const fs::path gau = fs::path(WINDOWS_BUILD_DIR) / module / (module + ".gau");
  if (!fs::exists(gau)) {
    state.SkipWithError(("no " + gau.string() + ": build the windows preset first").c_str());
    return;
  }
  for (auto _ : state) {
    panelhost::BitmapSet set = panelhost::load_bitmaps_from_gau(gau);
    benchmark::DoNotOptimize(set);
  }
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(gau));
}
BENCHMARK_CAPTURE(gau_loading, engine_panel, std::string("engine_panel"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gau_loading, autopilot_panel, std::string("autopilot_panel"))->Unit(benchmark::kMillisecond);

}  // namespace
