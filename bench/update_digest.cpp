// A digest of everything the default panel's updates produce, to compare two
// builds of the host and the modules: every element's value, text, overflow
// flag, image flags, needle angle and call count, and every key event, after
// each update of
//  * a closed loop with the simulated aircraft (start on the runway, take off
//    on full power, climb, then the mouse on every gauge's areas), and
//  * a sweep of every token the gauges read through ordinary, edge and
//    hostile values (NaN, infinities, huge, negative).
// Prints one line per phase and a final digest; two builds that print the same
// lines gave the same results bit for bit.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <set>
#include <string>

#include "aircraft_model.h"
#include "bench_support.h"

namespace {

struct Digest {
  std::uint64_t hash = 1469598103934665603ull;
  void bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
  }
  template <typename T>
  void add(const T& value) {
    bytes(&value, sizeof value);
  }
};

void add_panel(Digest& digest, panelhost::Panel& panel) {
  for (panelhost::GaugeId id : panel.placed()) {
    for (const panelhost::ElementView& view : panel.elements(id)) {
      digest.add(view.value);
      digest.add(view.value_y);
      digest.bytes(view.text.data(), view.text.size());
      digest.add(view.text.size());
      digest.add(view.text_overflow);
      digest.add(view.element->image_flags);
      digest.add(view.needle_angle);
      digest.add(view.calls);
    }
  }
  for (const panelhost::KeyEvent& event : panel.key_events()) {
    digest.add(event.id);
    digest.add(event.value);
    digest.add(event.update);
  }
  panel.clear_key_events();
}

std::set<std::uint32_t> tokens_read(panelhost::Panel& panel) {
  std::set<std::uint32_t> tokens{panelhost::TOKEN_TICK};
  for (panelhost::GaugeId id : panel.placed()) {
    for (const panelhost::ElementView& view : panel.elements(id)) {
      Element* e = view.element;
      switch (e->kind) {
        case NEEDLE:
          tokens.insert(element_as<NeedleElement>(e)->source_var.token);
          break;
        case STRING:
          for (const SourceVar& slot : element_as<StringElement>(e)->source_vars) tokens.insert(slot.token);
          break;
        case ICON:
          tokens.insert(element_as<IconElement>(e)->source_var.token);
          break;
        case MOVING_IMAGE:
          tokens.insert(element_as<MovingImageElement>(e)->x_source_var.token);
          tokens.insert(element_as<MovingImageElement>(e)->y_source_var.token);
          break;
        default:
          break;
      }
    }
  }
  tokens.erase(0);
  return tokens;
}

}  // namespace

int main() {
  try {
    auto scene = bench::default_panel();
    panelhost::Panel& panel = scene->panel();
    Digest digest;
    {
      aircraft::AircraftModel model(aircraft::AircraftModel::engines_running_on_runway());
      model.attach(panel);
      for (int i = 0; i < 3000; ++i) {
        model.step();
        scene->update();
        add_panel(digest, panel);
      }
      // The mouse on a grid over the whole panel: every gauge's areas.
      for (int y = 4; y < scene->height(); y += 24) {
        for (int x = 4; x < scene->width(); x += 24) {
          scene->mouse_down(x, y);
          model.step();
          scene->update(2);
          scene->mouse_move(x + 9, y + 9);
          scene->mouse_up();
          add_panel(digest, panel);
        }
      }
      model.detach();
    }
    std::printf("closed loop: %016llx\n", static_cast<unsigned long long>(digest.hash));
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0,   -0.0,  1.0,    -1.0,    0.5,     99.5,         100.0,         359.9,
                             360.0, 1e3,   -1e3,   65535.0, 70000.0, 2147483647.0, -2147483648.0, 1e12,
                             -1e12, 1e300, -1e300, inf,     -inf,    std::nan(""), 5e-324,        123.456};
    for (std::uint32_t token : tokens_read(panel)) {
      for (double value : values) {
        panel.set_var(token, value);
        scene->update();
        add_panel(digest, panel);
      }
      panel.set_var(token, 0.0);
    }
    panel.set_unset_var_value(std::nan(""));
    scene->update(3);
    add_panel(digest, panel);
    std::printf("hostile values: %016llx\n", static_cast<unsigned long long>(digest.hash));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "update_digest: %s\n", error.what());
    return 1;
  }
}
