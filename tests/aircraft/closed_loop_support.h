// A panel with both gauge modules loaded and the simulated aircraft attached:
// the gauges fly the aircraft and the aircraft feeds the gauges, one model
// step and one panel update at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "aircraft_model.h"
#include "runtime/panel.h"

namespace closedloop {

using panelhost::GaugeId;

inline int updates_for(double seconds) { return static_cast<int>(seconds * aircraft::UPDATES_PER_SECOND + 0.5); }
inline double seconds_of(long updates) { return static_cast<double>(updates) / aircraft::UPDATES_PER_SECOND; }

// Element positions in update order, and click points in gauge pixels.
namespace engine_gauges {
constexpr std::size_t PM_TARGET_READOUT = 1;  // power.management: target torque in percent
constexpr std::size_t DIAL_READOUT = 3;       // proprpm1/2, torque1/2: percent
constexpr std::size_t DIAL_NEEDLE = 4;        // proprpm1/2: rpm, first of the two needles
constexpr std::size_t DIAL_NEEDLE_2 = 5;      // the second: the last needle call of an update
constexpr std::size_t START_BUTTON_1 = 2;     // starters: 0 dark, 1 ON, 2 FAIL
constexpr std::size_t START_BUTTON_2 = 3;
constexpr std::size_t PROP_BRK_LIGHT = 5;  // starters lights: 0 lit, 1 out
constexpr std::size_t UNLOCK_LIGHT = 6;
}  // namespace engine_gauges

namespace autopilot_gauges {
constexpr std::size_t IAS_LAMP = 3;  // Autopilot controls
constexpr std::size_t ALT_LAMP = 4;
constexpr std::size_t ALTSEL_LAMP = 11;
}  // namespace autopilot_gauges

class ClosedLoopTest : public ::testing::Test {
 protected:
  ClosedLoopTest()
      : engine_module(panel.load_module(ENGINE_PANEL_PATH)),
        autopilot_module(panel.load_module(AUTOPILOT_PANEL_PATH)) {}

  GaugeId place_engine(const char* name) { return panel.place(engine_module, name); }
  GaugeId place_autopilot(const char* name) { return panel.place(autopilot_module, name); }

  // Starts the aircraft from a preset and hooks it to the panel.
  void start(const aircraft::AircraftState& initial) {
    model.state() = initial;
    model.attach(panel);
  }

  // One model step and one panel update.
  void tick() {
    model.step();
    panel.update();
    if (panel.key_events().size() > 4096) panel.clear_key_events();
  }
  void run_seconds(double seconds) {
    for (int i = updates_for(seconds); i > 0; --i) tick();
  }

  void click(GaugeId gauge, int x, int y) {
    ASSERT_TRUE(panel.mouse_down(gauge, x, y)) << "no area at " << x << ", " << y;
    panel.mouse_up();
  }
  // Grabs a lever's drag area at y_from, moves the pointer to y_to in steps
  // of a few pixels (the handler runs at each), and lets go.
  void drag(GaugeId gauge, int x, int y_from, int y_to) {
    ASSERT_TRUE(panel.mouse_down(gauge, x, y_from)) << "no area at " << x << ", " << y_from;
    const int direction = y_to > y_from ? 1 : -1;
    for (int y = y_from; y != y_to;) {
      y = (std::abs(y_to - y) < 5) ? y_to : y + 5 * direction;
      panel.mouse_move(x, y);
    }
    panel.mouse_up();
  }

  // Key events with this id since the last clear.
  int count_events(std::uint32_t id) const {
    int n = 0;
    for (const auto& event : panel.key_events()) n += event.id == id ? 1 : 0;
    return n;
  }

  double value(GaugeId gauge, std::size_t element) const { return panel.element(gauge, element).value; }

  // A measured figure, printed and kept in the test's XML record.
  void report(const std::string& name, double figure) {
    std::printf("[ measured ] %s = %.3f\n", name.c_str(), figure);
    RecordProperty(name, std::to_string(figure));
  }

  panelhost::Panel panel;
  panelhost::ModuleId engine_module;
  panelhost::ModuleId autopilot_module;
  aircraft::AircraftModel model;  // declared after the panel: detaches before it goes
};

}  // namespace closedloop
