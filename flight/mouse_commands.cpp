// The mouse commands (area, click, press, move, release, drag) and the points
// they take: a panel pixel, a gauge pixel, or a named mouse area of a gauge.
#include <cctype>
#include <cmath>

#include "runner.h"

namespace flight {

namespace {

struct GaugeSize {
  int width;
  int height;
};

// The gauge's size in its own pixels (those of its background bitmap).
GaugeSize gauge_size(const SceneGauge& gauge) {
  return {static_cast<int>(std::lround(gauge.rect.width / gauge.scale_x)),
          static_cast<int>(std::lround(gauge.rect.height / gauge.scale_y))};
}

}  // namespace

// The box of the N-th entry of a gauge's mouse-area list in the gauge's own
// pixels: a parent's box is relative to the parent around it, a child's to
// its parent, and a parent of size 0 x 0 stands for the whole of what
// holds it.
PixBox Runner::area_box(const SceneGauge& gauge, int entry) {
  const GaugeHeader* header = scene().panel().header(gauge.id);
  const MouseArea* areas = header->mouse_areas;
  const std::size_t count = areas ? panelhost::mouse_area_count(areas) : 0;
  if (entry < 1 || static_cast<std::size_t>(entry) > count) {
    throw ScenarioError(gauge.name + " has " + std::to_string(count) + " mouse-area entries; there is no entry " +
                        std::to_string(entry));
  }
  const GaugeSize size = gauge_size(gauge);
  std::vector<PixBox> parents{{0, 0, size.width, size.height}};
  for (int i = 0; i < entry; ++i) {
    const MouseArea& area = areas[i];
    const PixBox& outer = parents.back();
    PixBox box{outer.x + area.box.x, outer.y + area.box.y, area.box.width, area.box.height};
    if (area.box.x == 0 && area.box.y == 0 && area.box.width == 0 && area.box.height == 0) box = outer;
    if (i + 1 == entry) {
      if (area.kind != AREA_PARENT && area.kind != AREA_CHILD) {
        throw ScenarioError("entry " + std::to_string(entry) + " of " + gauge.name + "'s mouse areas closes a list");
      }
      return box;
    }
    if (area.kind == AREA_PARENT) parents.push_back(box);
    if (area.kind == AREA_END_PARENT && parents.size() > 1) parents.pop_back();
  }
  return parents.back();
}

// A point of the panel picture from "X,Y" (panel pixels), "GAUGE:X,Y"
// (gauge pixels), "AREA" or "AREA+DX,DY" (gauge pixels from the area's top
// left corner). A word with a comma and no '+' is always an X,Y, so that
// "nan,0" is refused as a point rather than looked up as an area.
std::pair<double, double> Runner::point(const std::string& word) {
  const auto colon = word.rfind(':');
  if (colon != std::string::npos) {
    const SceneGauge& gauge = gauge_named(word.substr(0, colon));
    auto [gx, gy] = coordinates(word.substr(colon + 1), word);
    return scene().to_panel(gauge, gx + 0.5, gy + 0.5);
  }
  const auto plus = word.find('+');
  const bool bare = word.find(',') != std::string::npos && plus == std::string::npos;
  if (bare || (!word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-'))) {
    return coordinates(word, word);
  }
  const std::string name = word.substr(0, plus);
  auto it = areas_.find(name);
  if (it == areas_.end()) throw ScenarioError("no area named '" + name + "' (define it with: area NAME GAUGE N)");
  const SceneGauge& gauge = gauge_named(it->second.gauge);
  const PixBox box = area_box(gauge, it->second.entry);
  double gx = box.x + box.width / 2.0, gy = box.y + box.height / 2.0;
  if (plus != std::string::npos) {
    auto [dx, dy] = coordinates(word.substr(plus + 1), word);
    gx = box.x + dx + 0.5;
    gy = box.y + dy + 0.5;
  }
  return scene().to_panel(gauge, gx, gy);
}

void Runner::press(const std::string& word) {
  auto [x, y] = point(word);
  auto hit = scene().mouse_down(x, y);
  if (!hit.taken) {
    const std::string gauge = hit.gauge ? ", gauge " + hit.gauge->name : ", no gauge";
    throw ScenarioError("nothing takes a press at " + word + " (panel pixel " + format_value(x) + ", " +
                        format_value(y) + gauge + ")");
  }
}

void Runner::area_command(const Words& w) {
  const SceneGauge& gauge = gauge_named(w[2]);
  int entry = whole_number(w[3], "mouse-area entry number", 1);
  area_box(gauge, entry);  // checks that it exists
  areas_[w[1]] = {w[2], entry};
}

void Runner::click_command(const Words& w) {
  int times = w.size() > 2 ? whole_number(w[2], "number of clicks", 1) : 1;
  for (int i = 0; i < times; ++i) {
    if (i > 0) run_updates(1, nullptr);
    press(w[1]);
    scene().mouse_up();
  }
}

void Runner::press_command(const Words& w) { press(w[1]); }

void Runner::move_command(const Words& w) {
  auto [x, y] = point(w[1]);
  scene().mouse_move(x, y);
}

void Runner::release_command(const Words&) { scene().mouse_up(); }

void Runner::drag_command(const Words& w) {
  int steps = w.size() > 3 ? whole_number(w[3], "number of steps", 1) : 10;
  auto [x0, y0] = point(w[1]);
  auto [x1, y1] = point(w[2]);
  press(w[1]);
  for (int i = 1; i <= steps; ++i) {
    run_updates(1, nullptr);
    double f = static_cast<double>(i) / steps;
    scene().mouse_move(x0 + (x1 - x0) * f, y0 + (y1 - y0) * f);
  }
  scene().mouse_up();
}

}  // namespace flight
