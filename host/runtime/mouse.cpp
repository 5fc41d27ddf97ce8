// Mouse input by gauge pixel: a press finds its area (hit_test.h) and calls
// its handler for a click or the start of a drag, moves call it again while
// the button is held on a drag area, and a held repeat area is called every
// repeat interval from the update.
#include <algorithm>
#include <cstdint>

#include "runtime/hit_test.h"
#include "runtime/panel_records.h"

namespace panelhost {

void Panel::call_handler(std::uint32_t flags) {
  PixPoint point = press_->point;
  ActiveScope scope(this);
  const GaugeId gauge = press_->gauge;
  const std::int32_t result = placed_gauge(gauge).code->mouse_handler(press_->area, point, flags);
  if (on_handler_result) on_handler_result(gauge, result);
}

bool Panel::mouse_down(GaugeId id, int x, int y) {
  PlacedGauge& gauge = placed_gauge(id);
  press_.reset();
  auto hit = hit_test(gauge.header->mouse_areas, gauge.header->name, x, y);
  if (!hit || hit->area->handler == nullptr) return false;
  press_ = std::make_unique<Press>();
  press_->gauge = id;
  press_->area = hit->area;
  press_->box = hit->box;
  press_->point = {x - hit->box.x, y - hit->box.y};
  std::uint32_t flags = hit->area->trigger_flags;
  if ((flags & TRIGGER_CLICK) != 0) {
    call_handler(TRIGGER_CLICK);
  } else if ((flags & TRIGGER_DRAG) != 0) {
    call_handler(TRIGGER_DRAG);
  }
  return true;
}

void Panel::mouse_move(int x, int y) {
  if (!press_) return;
  // In 64 bits: a point far from the area would wrap around in 32 and turn a
  // drag past one end into a drag past the other.
  auto relative = [](int point, int origin) {
    const std::int64_t offset = std::int64_t{point} - origin;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(offset, INT32_MIN, INT32_MAX));
  };
  press_->point = {relative(x, press_->box.x), relative(y, press_->box.y)};
  if ((press_->area->trigger_flags & TRIGGER_DRAG) != 0) call_handler(TRIGGER_DRAG);
}

void Panel::mouse_up() { press_.reset(); }

bool Panel::mouse_held() const { return press_ != nullptr; }

void Panel::set_repeat_interval(int updates) {
  if (updates < 1) throw HostError("the mouse repeat interval must be at least one update");
  repeat_interval_ = updates;
}

}  // namespace panelhost
