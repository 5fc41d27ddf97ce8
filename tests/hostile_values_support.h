// Feeds every callback and handler of every gauge of a module host values no
// simulator should send (NaN, infinities, huge, negative and subnormal values) and checks
// that every text stays within its element's maximum characters. Run under the
// sanitizers, it also shows that no such value reaches undefined behaviour.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "runtime/panel.h"

namespace paneltest {

inline const std::vector<double>& hostile_values() {
  static const std::vector<double> values = {
      std::numeric_limits<double>::quiet_NaN(),
      -std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      1e300,
      -1e300,
      4.3e9,
      -4.3e9,
      2147483648.0,
      -2147483649.0,
      123456789.0,
      -99999.5,
      65535.5,
      -1.0,
      1e-300,
      0.0,
      // Subnormal numbers: the x87 rounds a subnormal result twice, so a
      // module that lets one arise parts from the native build in the last bit.
      std::numeric_limits<double>::denorm_min(),
      -std::numeric_limits<double>::denorm_min(),
      0x0.fffffffffffffp-1022,  // the largest subnormal
      -1e-310,
  };
  return values;
}

// The centre of every child mouse area of a gauge, in gauge pixels.
inline std::vector<std::pair<int, int>> child_area_centres(const GaugeHeader* gauge) {
  std::vector<std::pair<int, int>> points;
  std::vector<PixPoint> origins{{0, 0}};
  for (const MouseArea* area = gauge->mouse_areas; area != nullptr && area->kind != AREA_END_LIST; ++area) {
    PixPoint origin = origins.back();
    if (area->kind == AREA_PARENT) {
      origins.push_back({origin.x + area->box.x, origin.y + area->box.y});
    } else if (area->kind == AREA_END_PARENT) {
      if (origins.size() > 1) origins.pop_back();
    } else if (area->kind == AREA_CHILD) {
      points.emplace_back(origin.x + area->box.x + area->box.width / 2, origin.y + area->box.y + area->box.height / 2);
    }
  }
  return points;
}

inline std::set<std::uint32_t> declared_tokens(panelhost::Panel& panel, panelhost::GaugeId gauge) {
  std::set<std::uint32_t> tokens;
  auto add = [&](const SourceVar& slot) {
    if (slot.token != 0) tokens.insert(slot.token);
  };
  for (const auto& view : panel.elements(gauge)) {
    Element* element = view.element;
    switch (element->kind) {
      case NEEDLE:
        add(element_as<NeedleElement>(element)->source_var);
        break;
      case ICON:
        add(element_as<IconElement>(element)->source_var);
        break;
      case STRING:
        for (const SourceVar& slot : element_as<StringElement>(element)->source_vars) add(slot);
        break;
      case MOVING_IMAGE:
        add(element_as<MovingImageElement>(element)->x_source_var);
        add(element_as<MovingImageElement>(element)->y_source_var);
        break;
      default:
        break;
    }
  }
  tokens.insert(panelhost::TOKEN_TICK);
  return tokens;
}

inline void expect_texts_fit(panelhost::Panel& panel, const std::vector<panelhost::GaugeId>& gauges,
                             const std::string& what) {
  for (auto gauge : gauges) {
    for (const auto& view : panel.elements(gauge)) {
      if (view.element->kind != STRING) continue;
      auto* string = element_as<StringElement>(view.element);
      EXPECT_TRUE(!view.text_overflow && view.text.size() <= string->max_chars)
          << panel.header(gauge)->name << ": text '" << view.text << "' past " << string->max_chars << " characters "
          << what;
    }
  }
}

// Places every gauge of the module, sets every token to `pick()`'s values,
// runs updates and operates every mouse area, then checks every text.
template <typename Pick>
void operate_everything(const char* path, Pick pick, const std::string& what) {
  panelhost::Panel panel;
  auto module = panel.load_module(path);
  std::vector<panelhost::GaugeId> gauges;
  for (GaugeHeader* header : panel.module(module).gauges) gauges.push_back(panel.place(module, header->name));
  std::set<std::uint32_t> tokens;
  for (auto gauge : gauges) tokens.merge(declared_tokens(panel, gauge));
  auto feed = [&] {
    panel.set_unset_var_value(pick());
    for (std::uint32_t token : tokens) panel.set_var(token, pick());
  };
  for (int round = 0; round < 3; ++round) {
    feed();
    panel.update(2);
    for (auto gauge : gauges) {
      for (auto [x, y] : child_area_centres(panel.header(gauge))) {
        feed();
        panel.mouse_down(gauge, x, y);
        panel.mouse_move(x, y + 7);
        panel.mouse_move(x, y - 400);
        panel.mouse_move(x, y + 400);
        // The ends of the pointer's range: the point relative to the pressed
        // area must neither wrap nor overflow.
        panel.mouse_move(INT_MIN, INT_MIN);
        panel.mouse_move(INT_MAX, INT_MAX);
        panel.update(4);
        panel.mouse_up();
      }
    }
    feed();
    panel.update(2);
  }
  expect_texts_fit(panel, gauges, what);
}

inline void sweep_hostile_values(const char* path) {
  for (double value : hostile_values()) {
    operate_everything(
        path, [value] { return value; }, "with every token at " + std::to_string(value));
  }
  std::mt19937 random(20261214);
  std::uniform_int_distribution<std::size_t> index(0, hostile_values().size() - 1);
  for (int run = 0; run < 4; ++run) {
    operate_everything(
        path, [&] { return hostile_values()[index(random)]; }, "with tokens mixed");
  }
}

}  // namespace paneltest
