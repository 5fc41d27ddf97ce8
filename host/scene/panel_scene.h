// A whole panel as the simulator shows it: the windows of a panel.cfg with
// their backgrounds and gauges, drawn into one picture, and mouse input by
// pixel of that picture.
//
// Layout. Each visible window is drawn at its design size (size_mm, else its
// background's size) in a 3 x 3 grid of screen positions: position 0 is top
// left, 1 top centre, 2 top right, 3..5 the middle row, 6..8 the bottom row.
// A column is as wide as its widest window and a row as tall as its tallest;
// a window stands at the left, centre or right of its column and the top,
// middle or bottom of its row as its position says. Windows sharing a
// position overlap, the higher-numbered one on top. Gauge coordinates in the
// file are design pixels of their window, which are pixels of the picture.
//
// Gauges. Each gauge line places a gauge scaled to its width (and height when
// given; else by the same factor, keeping the aspect of the gauge's own size,
// which is its background bitmap's). Every gauge of every window is placed and
// updated; windows with visible=0 are neither drawn nor take the mouse.
//
// Mouse. A press at a picture pixel goes to the topmost gauge whose rectangle
// holds the pixel (the last one drawn: the later gauge of a window, the
// higher-numbered window), at that gauge's own pixel (the offset into its
// rectangle divided by its scale, rounded down); the gauge's mouse areas then
// decide which handler, if any, runs (Panel::mouse_down). Moves while the
// button is held go to the pressed gauge, converted by its scale, even outside
// its rectangle.
//
// Size. The picture is at most MAX_PICTURE_SIDE pixels on a side and
// MAX_PICTURE_PIXELS in all; a panel.cfg that asks for more is an error.
//
// Modules are found by name in a list of gauge folders: `<folder>/<name>.so`
// (where native modules are taken, see GaugeFolder) or `<folder>/<name>.gau`,
// the first folder that has one; their artwork by find_module_bitmaps.
//
// Missing modules. A panel.cfg copied from another aircraft names that
// aircraft's modules too. A module in none of the folders does not stop the
// panel: each of its gauge lines becomes a placeholder (ScenePlaceholder), a
// box at the line's place and size labelled "module!gauge", drawn in the
// gauge's turn and taking presses without doing anything; and the scene says
// so once per module, not per gauge, through SceneLoading::warn:
//   panel.cfg:12: module 'weather' not found (weather.so or weather.gau) in the
//   gauge folders: gauges; its 2 gauges are drawn as placeholders
// A placeholder's size is the line's width and height; a line without a
// height gives a square, one without a width PLACEHOLDER_SIDE on a side (the
// gauge's own size is in its module, which is not there), and the box says
// "size unknown". With SceneLoading::strict a missing module is an error like
// any other. What is still an error: a module that is there but lacks the
// gauge the line names (a mistake in the panel, not a gauge of another
// aircraft), a module that is there but does not load, and a native module
// beside the panel where only .gau files are taken (the user must choose to
// run it).
#pragma once

#include <cairo.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "draw/artwork.h"
#include "runtime/panel.h"
#include "panel_cfg/panel_config.h"

namespace panelhost {

inline constexpr int MAX_PICTURE_SIDE = 8192;
inline constexpr long long MAX_PICTURE_PIXELS = 16LL << 20;
// The side of a placeholder whose line gives no width, in design pixels.
inline constexpr int PLACEHOLDER_SIDE = 100;

struct PanelRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool contains(double px, double py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

struct SceneWindow {
  int number = 0;
  std::string title;
  int position = 0;
  bool visible = true;
  PanelRect rect;  // in picture pixels; width and height 0 when not visible
};

struct SceneGauge {
  std::string module;      // module name as in the file
  std::string name;        // gauge name
  GaugeId id = 0;          // in panel()
  std::size_t window = 0;  // index into windows()
  PanelRect rect;          // in picture pixels
  double scale_x = 1.0;    // picture pixels per gauge pixel
  double scale_y = 1.0;
  int line = 0;  // of its gauge line
};

// A gauge line whose module was not found, drawn as a labelled box.
struct ScenePlaceholder {
  std::string module;      // as in the file
  std::string name;        // gauge name
  std::size_t window = 0;  // index into windows()
  PanelRect rect;          // in picture pixels
  bool sized = true;       // false: the line gave no height, the size is assumed
  int line = 0;            // of its gauge line
};

// How a panel meets a module it cannot find (see "Missing modules" above).
struct SceneLoading {
  bool strict = false;  // a missing module is an error
  // Receives the one line per missing module ("FILE:LINE: ..."), once the
  // whole panel is built. Unset: written to standard error as
  // "panelhost: LINE\n".
  std::function<void(const std::string&)> warn;
};

// Where the mouse went.
struct SceneHit {
  const SceneGauge* gauge = nullptr;  // null when no gauge holds the pixel
  // The placeholder that took the press instead; it does nothing.
  const ScenePlaceholder* placeholder = nullptr;
  int x = 0;  // in the gauge's own pixels
  int y = 0;
  bool taken = false;  // a mouse area with a handler took it
};

// A folder a panel's modules are looked for in. A native module (NAME.so) is
// code the host runs as itself, so it is taken only from a folder the user
// named (--gauges, PANELHOST_MODULE_PATH) or the program's own; from any other
// folder (the one beside a panel, which came with the panel's files) only a
// NAME.gau is taken, and it runs in the emulator.
struct GaugeFolder {
  GaugeFolder(std::filesystem::path folder, bool native_modules = true)  // NOLINT: a named folder by default
      : path(std::move(folder)), native(native_modules) {}
  std::filesystem::path path;
  bool native = true;
};

// The folders a panel's modules are looked for in when none are given: those
// of the environment variable PANELHOST_MODULE_PATH (':'-separated) when it is
// set and not empty, else `gauges` beside the panel's folder
// (`<folder of panel.cfg>/../gauges`), for .gau files only.
std::vector<GaugeFolder> default_gauge_folders(const std::filesystem::path& panel_cfg);
// `named` when not empty, else default_gauge_folders.
std::vector<GaugeFolder> panel_gauge_folders(const std::filesystem::path& panel_cfg,
                                             const std::vector<std::filesystem::path>& named = {});

// The panel as drawn at one moment: every gauge's element views (values,
// texts, needle angles) with a copy of each element record (its flags and
// layout), so that a picture of that moment can be drawn later, on another
// thread, while the panel updates on. Made by PanelScene::capture.
class PanelMoment {
 public:
  PanelMoment() = default;
  PanelMoment(const PanelMoment&) = delete;
  PanelMoment& operator=(const PanelMoment&) = delete;
  PanelMoment(PanelMoment&&) = default;
  PanelMoment& operator=(PanelMoment&&) = default;

  // The views of gauge `index` of PanelScene::gauges(), their elements
  // pointing into this moment's copies.
  const std::vector<ElementView>& views(std::size_t index) const { return views_.at(index); }

 private:
  friend class PanelScene;
  // Room for the largest element record.
  struct ElementCopy {
    alignas(std::max_align_t) unsigned char bytes[std::max({sizeof(StaticImageElement), sizeof(NeedleElement),
                                                            sizeof(StringElement), sizeof(IconElement),
                                                            sizeof(MovingImageElement)})];
  };
  std::vector<std::vector<ElementView>> views_;
  std::vector<ElementCopy> elements_;
  AmbientLight light_ = AmbientLight::DAY;
};

class PanelScene {
 public:
  // Reads the file, then builds the panel: backgrounds, modules, gauges. The
  // whole file is read before anything is built, so a malformed line leaves
  // nothing behind. Throws HostError ("FILE:LINE: ..." where a line is at
  // fault).
  // `prepare`, when given, sees the panel before any module is loaded (to set
  // the control word of emulated modules or watch the updates); `loading`
  // says what a missing module does.
  PanelScene(const std::filesystem::path& panel_cfg, std::vector<GaugeFolder> gauge_folders,
             const std::function<void(Panel&)>& prepare = {}, const SceneLoading& loading = {});
  ~PanelScene();
  PanelScene(const PanelScene&) = delete;
  PanelScene& operator=(const PanelScene&) = delete;

  Panel& panel() { return *panel_; }
  const Panel& panel() const { return *panel_; }
  void update(int count = 1) { panel_->update(count); }

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<SceneWindow>& windows() const { return windows_; }
  // In drawing order: windows by number, each window's gauges in file order.
  const std::vector<SceneGauge>& gauges() const { return gauges_; }
  // The gauge lines of missing modules, in drawing order; they are in no
  // list of gauges() and have no gauge in panel().
  const std::vector<ScenePlaceholder>& placeholders() const { return placeholders_; }
  // The first placement of a gauge by name; null when there is none.
  const SceneGauge* find_gauge(const std::string& name) const;
  // A gauge pixel as a picture pixel.
  std::pair<double, double> to_panel(const SceneGauge& gauge, double gauge_x, double gauge_y) const;
  // The topmost drawn gauge whose rectangle holds the picture pixel; null
  // there too when a placeholder is drawn over it.
  const SceneGauge* gauge_at(double x, double y) const;

  // Draws the panel into a context whose origin is the picture's top left.
  // The first drawing in a light makes that light's artwork (the others
  // wait for it); then several threads may draw moments at once, in any
  // light, while one thread alone updates the panel and draws it as it is.
  void draw(cairo_t* cr) const;
  // Writes a PNG of the panel at its own size, atomically. Throws HostError.
  void write_png(const std::filesystem::path& path) const;

  // The ambient light the panel is drawn in (draw/artwork.h): day unless
  // set. Set on the thread that updates the panel; a moment keeps the light
  // it was captured in.
  void set_light(AmbientLight light) { light_ = light; }
  AmbientLight light() const { return light_; }

  // The panel as it stands now, to draw later (see PanelMoment).
  PanelMoment capture() const;
  // Starts making the artwork of a light the panel will be drawn in later
  // (its shaded images and scaled copies), from the panel as it stands now,
  // on threads of its own once the artwork of the light it is in now is
  // made; the pictures in that light then find it made. Called on the thread
  // that updates the panel; nothing when no thread can be had.
  void prepare_light(AmbientLight light);
  // Waits for the work the scene does ahead on threads of its own (the string
  // faces, the lights prepared ahead, the pictures' surfaces) to be done; a
  // light still waiting for the current one's artwork is not made. Called on
  // the thread that updates the panel while no picture is written.
  void end_preparations();
  void draw(cairo_t* cr, const PanelMoment& moment) const;
  // Pictures are drawn and encoded side by side, at most MAX_PICTURES at
  // once.
  void write_png(const std::filesystem::path& path, const PanelMoment& moment) const;

  // Mouse input at picture pixels; a point that is not finite (NaN, an
  // infinity) is an error (HostError), whatever the state of the button.
  SceneHit mouse_down(double x, double y);
  void mouse_move(double x, double y);
  void mouse_up();

 private:
  std::unique_ptr<Panel> panel_;
  std::vector<SceneWindow> windows_;
  std::vector<SceneGauge> gauges_;
  std::vector<ScenePlaceholder> placeholders_;
  // Gauges and placeholders in drawing order (the file's order within each
  // window): an index into gauges_, or into placeholders_ when `placeholder`.
  struct Drawn {
    bool placeholder;
    std::size_t index;
  };
  std::vector<Drawn> order_;
  // The topmost drawn gauge or placeholder at the picture pixel; null when
  // none.
  const Drawn* drawn_at(double x, double y) const;
  // Draws with the views of each gauge as `views(index)` gives them.
  void draw_views(cairo_t* cr, const std::function<const std::vector<ElementView>&(std::size_t)>& views,
                  AmbientLight light) const;
  void draw_background(cairo_t* cr, std::size_t window, AmbientLight light) const;
  void draw_placed_gauge(cairo_t* cr, std::size_t gauge, const std::vector<ElementView>& views,
                         AmbientLight light) const;
  // Before the first drawing in each light: each module's images (decoded,
  // converted, shaded, scaled) made on a thread of its own, by drawing its
  // gauges once where it does not show; the backgrounds' on this thread
  // meanwhile.
  void prepare_artwork(cairo_t* cr, const std::function<const std::vector<ElementView>&(std::size_t)>& views,
                       AmbientLight light) const;
  void write_png_with(const std::filesystem::path& path, const std::function<void(cairo_t*)>& draw) const;

  // The artwork each light draws with: the day's read as the panel loads,
  // the others sharing its bitmaps with shaded and scaled copies of their
  // own (each artwork guards what it makes).
  struct LightArtwork {
    std::mutex preparing;                                         // one preparation in this light at a time
    bool prepared = false;                                        // under `preparing`
    std::condition_variable_any made;                             // told when `prepared` becomes true
    std::map<std::string, std::unique_ptr<Artwork>> modules;      // by module name
    std::map<std::size_t, std::unique_ptr<Artwork>> backgrounds;  // by window index, id 0
  };
  static constexpr std::size_t DAY = static_cast<std::size_t>(AmbientLight::DAY);
  mutable std::array<LightArtwork, static_cast<std::size_t>(AmbientLight::NIGHT) + 1> artwork_;
  LightArtwork& artwork_in(AmbientLight light) const { return artwork_.at(static_cast<std::size_t>(light)); }
  // The string faces opened as the panel loads, and lights prepared ahead of
  // their first picture (prepare_light); joined when the scene goes, even a
  // scene whose loading failed.
  std::vector<std::jthread> preparations_;
  // The surfaces pictures are drawn into, kept from one to the next: a fresh
  // surface of the whole panel costs its pages again. A picture takes one
  // for its drawing and encoding, so some are encoded while the next is
  // drawn; with MAX_PICTURES taken the next picture waits for one.
  static constexpr std::size_t MAX_PICTURES = 3;
  cairo_surface_t* take_picture() const;
  void give_back_picture(cairo_surface_t* picture) const;
  mutable std::mutex pictures_mutex_;
  mutable std::condition_variable pictures_returned_;
  mutable std::size_t pictures_made_ = 0;  // taken or spare (under pictures_mutex_)
  mutable std::vector<cairo_surface_t*> spare_pictures_;
  // The other pictures' surfaces, made and touched beside the first
  // moment's drawing (their pages are dear): started once.
  void make_spare_pictures() const;
  mutable std::once_flag spares_started_;
  mutable std::jthread spares_maker_;
  const SceneGauge* pressed_ = nullptr;
  AmbientLight light_ = AmbientLight::DAY;
  int width_ = 1;
  int height_ = 1;
};

}  // namespace panelhost
