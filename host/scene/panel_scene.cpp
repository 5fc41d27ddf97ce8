#include "scene/panel_scene.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "draw/image_memory.h"
#include "emu/gau_loader.h"
#include "runtime/input_file.h"
#include "runtime/output_file.h"
#include "scene/placeholder.h"

namespace panelhost {

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> read_bitmap_file(const fs::path& path) {
  const std::string bytes = read_input_file(path, MAX_BITMAP_FILE_BYTES, "bitmap");
  return {bytes.begin(), bytes.end()};
}

std::string number_text(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

std::string folder_list(const std::vector<GaugeFolder>& folders) {
  std::string text;
  for (const GaugeFolder& folder : folders) {
    text += (text.empty() ? "" : ", ") + folder.path.string() + (folder.native ? "" : " (.gau only)");
  }
  return text.empty() ? "(none)" : text;
}

}  // namespace

std::vector<GaugeFolder> panel_gauge_folders(const fs::path& panel_cfg, const std::vector<fs::path>& named) {
  if (named.empty()) return default_gauge_folders(panel_cfg);
  return {named.begin(), named.end()};
}

std::vector<GaugeFolder> default_gauge_folders(const fs::path& panel_cfg) {
  std::vector<GaugeFolder> folders;
  const char* search = std::getenv("PANELHOST_MODULE_PATH");
  std::string dirs = search != nullptr ? search : "";
  std::size_t start = 0;
  while (start < dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (end > start) folders.emplace_back(dirs.substr(start, end - start));
    start = end + 1;
  }
  if (folders.empty()) {
    // Beside the panel: a folder that came with the panel's files (an
    // aircraft from anywhere), where only .gau files, run by emulation, are
    // taken.
    fs::path folder = panel_cfg.parent_path();
    folders.emplace_back((folder.empty() ? fs::path(".") : folder) / ".." / "gauges", false);
  }
  return folders;
}

PanelScene::PanelScene(const fs::path& panel_cfg, std::vector<GaugeFolder> gauge_folders,
                       const std::function<void(Panel&)>& prepare, const SceneLoading& loading)
    : panel_(std::make_unique<Panel>()) {
  // The faces of the strings opened while the panel loads, not at the first
  // picture's drawing.
  try {
    preparations_.emplace_back(load_string_faces);
  } catch (const std::system_error&) {
    // No thread to be had: the first string drawn opens them.
  }
  register_gau_loader(*panel_);
  if (prepare) prepare(*panel_);
  // The whole file first: a malformed line stops everything here.
  const PanelConfig config = read_panel_config(panel_cfg);
  auto at = [&](int line) { return config.origin + ":" + std::to_string(line) + ": "; };

  // Windows and their backgrounds.
  for (const PanelWindowEntry& entry : config.windows) {
    SceneWindow window;
    window.number = entry.number;
    window.title = entry.title;
    window.position = entry.position;
    window.visible = entry.visible;
    std::optional<std::pair<int, int>> size = entry.size_mm;
    // A hidden window's background is read only when it is there: the
    // simulator opens it when the window is first shown.
    std::error_code absent;
    if (!entry.visible && !entry.file.empty() && !fs::exists(config.folder / entry.file, absent)) {
      if (!size) size = std::make_pair(0, 0);
    } else if (!entry.file.empty()) {
      const fs::path file = config.folder / entry.file;
      std::string error;
      std::vector<std::uint8_t> data;
      try {
        data = read_bitmap_file(file);
      } catch (const HostError& failure) {
        throw HostError(at(entry.line) + "background of window " + std::to_string(entry.number) + ": " +
                        failure.message());
      }
      const auto header = check_bmp_file(data, error);
      if (!header) throw HostError(at(entry.line) + "background " + file.string() + ": " + error);
      if (!size) size = std::make_pair(header->width, header->height);
      BitmapSet set;
      set.origin = file.string();
      set.add_encoded(0, *header, std::move(data), true);
      artwork_[DAY].backgrounds[windows_.size()] = std::make_unique<Artwork>(std::move(set));
    }
    if (!size) {
      throw HostError(at(entry.line) + "window " + std::to_string(entry.number) + " needs size_mm= or file=");
    }
    window.rect.width = size->first;
    window.rect.height = size->second;
    windows_.push_back(window);
  }

  // The screen grid, and the picture's size checked before any module is
  // loaded.
  double columns[3] = {0, 0, 0};
  double rows[3] = {0, 0, 0};
  for (const SceneWindow& window : windows_) {
    if (!window.visible) continue;
    columns[window.position % 3] = std::max(columns[window.position % 3], window.rect.width);
    rows[window.position / 3] = std::max(rows[window.position / 3], window.rect.height);
  }
  for (SceneWindow& window : windows_) {
    const int column = window.position % 3;
    const int row = window.position / 3;
    double left = 0, top = 0;
    for (int i = 0; i < column; ++i) left += columns[i];
    for (int i = 0; i < row; ++i) top += rows[i];
    window.rect.x = left + (columns[column] - window.rect.width) * column / 2.0;
    window.rect.y = top + (rows[row] - window.rect.height) * row / 2.0;
    if (!window.visible) window.rect.width = window.rect.height = 0;
  }
  const double width = std::ceil(columns[0] + columns[1] + columns[2]);
  const double height = std::ceil(rows[0] + rows[1] + rows[2]);
  if (width > MAX_PICTURE_SIDE || height > MAX_PICTURE_SIDE || width * height > MAX_PICTURE_PIXELS) {
    throw HostError(config.origin + ": the panel's picture would be " + number_text(width) + " x " +
                    number_text(height) + " pixels; at most " + std::to_string(MAX_PICTURE_SIDE) + " on a side and " +
                    std::to_string(MAX_PICTURE_PIXELS) + " pixels in all");
  }
  width_ = std::max(1, static_cast<int>(width));
  height_ = std::max(1, static_cast<int>(height));

  // Modules, each loaded once, and their artwork; those in none of the
  // folders by the line that first names them.
  std::map<std::string, ModuleId> modules;
  std::map<std::string, int> missing;
  for (const PanelWindowEntry& entry : config.windows) {
    for (const PanelGaugeEntry& gauge : entry.gauges) {
      if (modules.count(gauge.module) != 0 || missing.count(gauge.module) != 0) continue;
      fs::path found;
      fs::path refused;  // a native module where only .gau files are taken
      // In each folder a native module first, where they are taken, then a
      // Windows one (run by emulation).
      for (const GaugeFolder& folder : gauge_folders) {
        if (folder.native) found = find_module_file(folder.path, gauge.module, ".so");
        if (found.empty()) found = find_module_file(folder.path, gauge.module, ".gau");
        if (!folder.native && found.empty() && refused.empty()) {
          refused = find_module_file(folder.path, gauge.module, ".so");
        }
        if (!found.empty()) break;
      }
      if (found.empty() && !refused.empty()) {
        throw HostError(at(gauge.line) + "no module '" + gauge.module + "': " + refused.string() +
                        " is native code beside the panel, and native modules are loaded only from the folders "
                        "given with --gauges or PANELHOST_MODULE_PATH (beside a panel only " +
                        gauge.module + ".gau is used)");
      }
      if (found.empty() && loading.strict) {
        throw HostError(at(gauge.line) + "no module '" + gauge.module + "' (" + gauge.module + ".so or " +
                        gauge.module + ".gau) in the gauge folders: " + folder_list(gauge_folders));
      }
      if (found.empty()) {
        missing[gauge.module] = gauge.line;
        continue;
      }
      try {
        modules[gauge.module] = panel_->load_module(found.string());
        artwork_[DAY].modules[gauge.module] = std::make_unique<Artwork>(find_module_bitmaps(found));
      } catch (const HostError& failure) {
        throw HostError(at(gauge.line) + failure.message());
      }
    }
  }

  // Gauges, in drawing order.
  std::map<std::string, int> placeholder_count;
  for (std::size_t w = 0; w < config.windows.size(); ++w) {
    for (const PanelGaugeEntry& entry : config.windows[w].gauges) {
      if (missing.count(entry.module) != 0) {
        // Where the gauge would stand; its own size is in the module.
        ScenePlaceholder placeholder;
        placeholder.module = entry.module;
        placeholder.name = entry.gauge;
        placeholder.window = w;
        placeholder.line = entry.line;
        placeholder.sized = entry.height.has_value();
        const int side = entry.width.value_or(PLACEHOLDER_SIDE);
        placeholder.rect = {static_cast<double>(entry.x), static_cast<double>(entry.y), side * 1.0,
                            entry.height.value_or(side) * 1.0};
        ++placeholder_count[entry.module];
        order_.push_back({true, placeholders_.size()});
        placeholders_.push_back(placeholder);
        continue;
      }
      SceneGauge gauge;
      gauge.module = entry.module;
      gauge.name = entry.gauge;
      gauge.window = w;
      gauge.line = entry.line;
      try {
        gauge.id = panel_->place(modules.at(entry.module), entry.gauge);
        auto [own_width, own_height] = gauge_pixel_size(*panel_, gauge.id, *artwork_[DAY].modules.at(entry.module));
        // No width: the gauge's own size.
        gauge.scale_x = entry.width ? static_cast<double>(*entry.width) / own_width : 1.0;
        gauge.scale_y = entry.height ? static_cast<double>(*entry.height) / own_height : gauge.scale_x;
        gauge.rect = {static_cast<double>(entry.x), static_cast<double>(entry.y), entry.width.value_or(own_width) * 1.0,
                      own_height * gauge.scale_y};
      } catch (const HostError& failure) {
        throw HostError(at(entry.line) + failure.message());
      }
      order_.push_back({false, gauges_.size()});
      gauges_.push_back(gauge);
    }
  }

  // The other lights draw with the same bitmaps, shaded and scaled into
  // copies of their own.
  for (std::size_t light = DAY + 1; light < artwork_.size(); ++light) {
    for (const auto& [module, day] : artwork_[DAY].modules) {
      artwork_[light].modules[module] = std::make_unique<Artwork>(day->shared_bitmaps());
    }
    for (const auto& [window, day] : artwork_[DAY].backgrounds) {
      artwork_[light].backgrounds[window] = std::make_unique<Artwork>(day->shared_bitmaps());
    }
  }

  // Gauges stand in their windows.
  for (SceneGauge& gauge : gauges_) {
    gauge.rect.x += windows_[gauge.window].rect.x;
    gauge.rect.y += windows_[gauge.window].rect.y;
  }
  for (ScenePlaceholder& placeholder : placeholders_) {
    placeholder.rect.x += windows_[placeholder.window].rect.x;
    placeholder.rect.y += windows_[placeholder.window].rect.y;
  }

  // Built: one line per missing module, by the line that first names it.
  std::vector<std::pair<int, std::string>> lines;
  for (const auto& [module, line] : missing) {
    const int count = placeholder_count[module];
    lines.emplace_back(line, at(line) + "module '" + module + "' not found (" + module + ".so or " + module +
                                 ".gau) in the gauge folders: " + folder_list(gauge_folders) + "; " +
                                 (count == 1 ? std::string("its gauge is drawn as a placeholder")
                                             : "its " + std::to_string(count) + " gauges are drawn as placeholders"));
  }
  std::sort(lines.begin(), lines.end());
  for (const auto& line : lines) {
    if (loading.warn) {
      loading.warn(line.second);
    } else {
      std::fprintf(stderr, "panelhost: %s\n", escaped(line.second).c_str());
    }
  }
}

PanelScene::~PanelScene() {
  end_preparations();
  for (cairo_surface_t* picture : spare_pictures_) cairo_surface_destroy(picture);
}

void PanelScene::end_preparations() {
  // A light still waiting for another's artwork (never drawn) is not made.
  for (std::jthread& preparation : preparations_) {
    preparation.request_stop();
    preparation.join();
  }
  preparations_.clear();
  if (spares_maker_.joinable()) spares_maker_.join();
}

const SceneGauge* PanelScene::find_gauge(const std::string& name) const {
  for (const SceneGauge& gauge : gauges_) {
    if (gauge.name == name) return &gauge;
  }
  return nullptr;
}

std::pair<double, double> PanelScene::to_panel(const SceneGauge& gauge, double gauge_x, double gauge_y) const {
  return {gauge.rect.x + gauge_x * gauge.scale_x, gauge.rect.y + gauge_y * gauge.scale_y};
}

const PanelScene::Drawn* PanelScene::drawn_at(double x, double y) const {
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    const std::size_t window = it->placeholder ? placeholders_[it->index].window : gauges_[it->index].window;
    const PanelRect& rect = it->placeholder ? placeholders_[it->index].rect : gauges_[it->index].rect;
    if (windows_[window].visible && rect.contains(x, y)) return &*it;
  }
  return nullptr;
}

const SceneGauge* PanelScene::gauge_at(double x, double y) const {
  const Drawn* drawn = drawn_at(x, y);
  return drawn == nullptr || drawn->placeholder ? nullptr : &gauges_[drawn->index];
}

void PanelScene::draw_background(cairo_t* cr, std::size_t w, AmbientLight light) const {
  const auto& backgrounds = artwork_in(light).backgrounds;
  const auto background = backgrounds.find(w);
  if (background == backgrounds.end()) return;
  const SceneWindow& window = windows_[w];
  const auto [bitmap_width, bitmap_height] = *background->second->bitmaps().size(0);
  cairo_save(cr);
  cairo_rectangle(cr, window.rect.x, window.rect.y, window.rect.width, window.rect.height);
  cairo_clip(cr);
  cairo_translate(cr, window.rect.x, window.rect.y);
  cairo_scale(cr, window.rect.width / bitmap_width, window.rect.height / bitmap_height);
  // Scaled edges take their own pixels, not the dark beyond them.
  paint_bitmap(cr, *background->second, 0, 0, 0, true, shading_for(light, false));
  cairo_restore(cr);
}

void PanelScene::draw_placed_gauge(cairo_t* cr, std::size_t g, const std::vector<ElementView>& views,
                                   AmbientLight light) const {
  const SceneGauge& gauge = gauges_[g];
  cairo_save(cr);
  cairo_translate(cr, gauge.rect.x, gauge.rect.y);
  draw_gauge(cr, views, *artwork_in(light).modules.at(gauge.module), gauge.scale_x, gauge.scale_y, light);
  cairo_restore(cr);
}

void PanelScene::prepare_artwork(cairo_t* cr, const std::function<const std::vector<ElementView>&(std::size_t)>& views,
                                 AmbientLight light) const {
  // Each module's gauges (by the artwork they share), their views taken here.
  using Placed = std::vector<std::pair<std::size_t, const std::vector<ElementView>*>>;
  std::map<const Artwork*, Placed> modules;
  for (std::size_t g = 0; g < gauges_.size(); ++g) {
    if (!windows_[gauges_[g].window].visible) continue;
    modules[artwork_in(light).modules.at(gauges_[g].module).get()].emplace_back(g, &views(g));
  }
  // Each module's gauges in two halves, each half on a thread of its own:
  // an artwork makes different copies on two threads at once (the engine
  // module's took 17 ms on one).
  std::vector<Placed> halves;
  for (const auto& [artwork, placed] : modules) {
    const auto middle = placed.begin() + static_cast<std::ptrdiff_t>((placed.size() + 1) / 2);
    halves.emplace_back(placed.begin(), middle);
    if (middle != placed.end()) halves.emplace_back(middle, placed.end());
  }
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  // Drawn onto a single pixel under the picture's own transformation, so that
  // the copies made are the ones the picture needs. Whatever goes wrong here
  // goes wrong again in the drawing itself, which reports it.
  const auto rehearse = [&matrix](const std::function<void(cairo_t*)>& drawing) noexcept {
    try {
      cairo_surface_t* pixel = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
      cairo_t* rehearsal = cairo_create(pixel);
      cairo_set_matrix(rehearsal, &matrix);
      drawing(rehearsal);
      cairo_destroy(rehearsal);
      cairo_surface_destroy(pixel);
    } catch (...) {
    }
  };
  std::vector<std::thread> helpers;
  for (const Placed& half : halves) {
    const Placed* placed = &half;
    try {
      helpers.emplace_back([this, &rehearse, placed, light] {
        rehearse([this, placed, light](cairo_t* c) {
          for (const auto& [g, gauge_views] : *placed) draw_placed_gauge(c, g, *gauge_views, light);
        });
      });
    } catch (const std::system_error&) {
      // No thread to be had: these gauges' images are made as they are drawn.
    }
  }
  rehearse([this, light](cairo_t* c) {
    for (std::size_t w = 0; w < windows_.size(); ++w) {
      if (windows_[w].visible) draw_background(c, w, light);
    }
  });
  for (std::thread& helper : helpers) helper.join();
}

void PanelScene::draw_views(cairo_t* cr, const std::function<const std::vector<ElementView>&(std::size_t)>& views,
                            AmbientLight light) const {
  {
    // A new light needs its own shaded images: the night picture made them on
    // one thread, 142 M instructions at the end of the demonstration flight.
    // Made once; then the drawings in the light go side by side.
    LightArtwork& artwork = artwork_in(light);
    std::lock_guard<std::mutex> lock(artwork.preparing);
    if (!artwork.prepared) {
      prepare_artwork(cr, views, light);
      artwork.prepared = true;
      artwork.made.notify_all();
    }
  }
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  for (std::size_t w = 0; w < windows_.size(); ++w) {
    if (!windows_[w].visible) continue;
    draw_background(cr, w, light);
    for (const Drawn& drawn : order_) {
      if (!drawn.placeholder && gauges_[drawn.index].window == w) {
        draw_placed_gauge(cr, drawn.index, views(drawn.index), light);
      } else if (drawn.placeholder && placeholders_[drawn.index].window == w) {
        const ScenePlaceholder& placeholder = placeholders_[drawn.index];
        draw_placeholder(cr, placeholder.rect, placeholder.module + "!" + placeholder.name, placeholder.sized);
      }
    }
  }
  cairo_restore(cr);
}

void PanelScene::draw(cairo_t* cr) const {
  draw_views(
      cr, [this](std::size_t g) -> const std::vector<ElementView>& { return panel_->elements(gauges_[g].id); }, light_);
}

void PanelScene::draw(cairo_t* cr, const PanelMoment& moment) const {
  draw_views(
      cr, [&moment](std::size_t g) -> const std::vector<ElementView>& { return moment.views(g); }, moment.light_);
}

void PanelScene::prepare_light(AmbientLight light) {
  auto moment = std::make_shared<const PanelMoment>(capture());
  const AmbientLight now = light_;
  const auto prepare = [this, moment, light, now](const std::stop_token& stop) {
    // After the artwork of the light drawn now, which every picture in it
    // waits for: the two made at once took twice as long (the cores are
    // shared), and the light ahead is needed only later.
    if (now != light) {
      LightArtwork& current = artwork_in(now);
      std::unique_lock<std::mutex> lock(current.preparing);
      if (!current.made.wait(lock, stop, [&current] { return current.prepared; })) return;
    }
    LightArtwork& artwork = artwork_in(light);
    std::lock_guard<std::mutex> lock(artwork.preparing);
    if (artwork.prepared) return;
    // The copies made here are the picture's own: it is drawn at its own
    // size, under no transformation, as this single pixel is. Its pictures
    // then draw at once, making what else they need as they go.
    cairo_surface_t* pixel = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(pixel);
    try {
      prepare_artwork(
          cr, [&moment](std::size_t g) -> const std::vector<ElementView>& { return moment->views(g); }, light);
      artwork.prepared = true;
      artwork.made.notify_all();
    } catch (...) {
      // Whatever went wrong goes wrong again in the drawing, which says so.
    }
    cairo_destroy(cr);
    cairo_surface_destroy(pixel);
  };
  try {
    preparations_.emplace_back(prepare);
  } catch (const std::system_error&) {
    // No thread to be had: the first picture in that light prepares it.
  }
}

PanelMoment PanelScene::capture() const {
  PanelMoment moment;
  std::size_t count = 0;
  for (const SceneGauge& gauge : gauges_) count += panel_->elements(gauge.id).size();
  // Reserved whole: the copied views point into it.
  moment.elements_.resize(count);
  moment.views_.reserve(gauges_.size());
  moment.light_ = light_;
  std::size_t next = 0;
  for (const SceneGauge& gauge : gauges_) {
    std::vector<ElementView> views = panel_->elements(gauge.id);
    for (ElementView& view : views) {
      std::size_t size = sizeof(Element);
      switch (view.element->kind) {
        case STATIC_IMAGE:
          size = sizeof(StaticImageElement);
          break;
        case NEEDLE:
          size = sizeof(NeedleElement);
          break;
        case STRING:
          size = sizeof(StringElement);
          break;
        case ICON:
          size = sizeof(IconElement);
          break;
        case MOVING_IMAGE:
          size = sizeof(MovingImageElement);
          break;
      }
      unsigned char* copy = moment.elements_[next++].bytes;
      std::memcpy(copy, view.element, size);
      view.element = reinterpret_cast<Element*>(copy);
    }
    moment.views_.push_back(std::move(views));
  }
  return moment;
}

cairo_surface_t* PanelScene::take_picture() const {
  std::unique_lock<std::mutex> lock(pictures_mutex_);
  pictures_returned_.wait(lock, [this] { return !spare_pictures_.empty() || pictures_made_ < MAX_PICTURES; });
  if (!spare_pictures_.empty()) {
    cairo_surface_t* picture = spare_pictures_.back();
    spare_pictures_.pop_back();
    return picture;
  }
  ++pictures_made_;
  lock.unlock();
  return create_image_surface(CAIRO_FORMAT_RGB24, width_, height_);
}

void PanelScene::make_spare_pictures() const {
  for (std::size_t made = 1; made < MAX_PICTURES; ++made) {
    {
      std::lock_guard<std::mutex> lock(pictures_mutex_);
      if (pictures_made_ >= MAX_PICTURES) return;
      ++pictures_made_;
    }
    cairo_surface_t* picture = create_image_surface(CAIRO_FORMAT_RGB24, width_, height_);
    // Every page touched here, as the drawing's black would touch it.
    if (unsigned char* data = cairo_image_surface_get_data(picture)) {
      cairo_surface_flush(picture);
      std::memset(
          data, 0,
          static_cast<std::size_t>(cairo_image_surface_get_stride(picture)) * static_cast<std::size_t>(height_));
      cairo_surface_mark_dirty(picture);
    }
    give_back_picture(picture);
  }
}

void PanelScene::give_back_picture(cairo_surface_t* picture) const {
  {
    std::lock_guard<std::mutex> lock(pictures_mutex_);
    if (cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS) {
      spare_pictures_.push_back(picture);
      picture = nullptr;
    } else {
      --pictures_made_;  // one that failed is made afresh
    }
  }
  cairo_surface_destroy(picture);
  pictures_returned_.notify_one();
}

void PanelScene::write_png_with(const fs::path& path, const std::function<void(cairo_t*)>& draw) const {
  // Drawn into a surface of its own (the drawing paints every pixel, black
  // first), then encoded while the next picture is drawn into another.
  const auto give_back = [this](cairo_surface_t* picture) { give_back_picture(picture); };
  std::unique_ptr<cairo_surface_t, decltype(give_back)> picture(take_picture(), give_back);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(picture.get()), cairo_destroy);
  draw(context.get());
  context.reset();
  // Written under a temporary name and put in place (write_png_file).
  panelhost::write_png(picture.get(), path);
}

void PanelScene::write_png(const fs::path& path) const {
  write_png_with(path, [this](cairo_t* cr) { draw(cr); });
}

void PanelScene::write_png(const fs::path& path, const PanelMoment& moment) const {
  // Pictures of moments come several to a flight, side by side: the other
  // surfaces are made while the first is drawn.
  std::call_once(spares_started_, [this] {
    try {
      spares_maker_ = std::jthread([this] { make_spare_pictures(); });
    } catch (const std::system_error&) {
      // No thread to be had: each picture makes its surface when it needs one.
    }
  });
  write_png_with(path, [this, &moment](cairo_t* cr) { draw(cr, moment); });
}

namespace {

void require_finite(const char* what, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) {
    throw HostError(std::string(what) + " at a point that is not a finite number: " + std::to_string(x) + ", " +
                    std::to_string(y));
  }
}

}  // namespace

SceneHit PanelScene::mouse_down(double x, double y) {
  require_finite("mouse press", x, y);
  SceneHit hit;
  pressed_ = nullptr;
  panel_->mouse_up();
  const Drawn* drawn = drawn_at(x, y);
  if (drawn != nullptr && drawn->placeholder) hit.placeholder = &placeholders_[drawn->index];
  if (drawn != nullptr && !drawn->placeholder) hit.gauge = &gauges_[drawn->index];
  if (hit.gauge == nullptr) return hit;
  hit.x = static_cast<int>(std::floor((x - hit.gauge->rect.x) / hit.gauge->scale_x));
  hit.y = static_cast<int>(std::floor((y - hit.gauge->rect.y) / hit.gauge->scale_y));
  hit.taken = panel_->mouse_down(hit.gauge->id, hit.x, hit.y);
  if (hit.taken) pressed_ = hit.gauge;
  return hit;
}

void PanelScene::mouse_move(double x, double y) {
  require_finite("mouse move", x, y);
  if (pressed_ == nullptr || !panel_->mouse_held()) return;
  const double gx = std::floor((x - pressed_->rect.x) / pressed_->scale_x);
  const double gy = std::floor((y - pressed_->rect.y) / pressed_->scale_y);
  // Far outside the gauge the point is held at the 32-bit range (both ends
  // are exact doubles; a finite point never gives NaN here, at most an
  // infinity, which the clamp holds too).
  panel_->mouse_move(static_cast<int>(std::clamp(gx, double{INT_MIN}, double{INT_MAX})),
                     static_cast<int>(std::clamp(gy, double{INT_MIN}, double{INT_MAX})));
}

void PanelScene::mouse_up() {
  pressed_ = nullptr;
  panel_->mouse_up();
}

}  // namespace panelhost
