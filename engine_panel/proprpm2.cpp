// proprpm2: engine-2 propeller speed, 0 to 120 %, with a three-digit percent
// readout. Engine 2 carries the propeller brake: when the brake switch on the
// start panel engages it, the indicated speed runs down to zero; when it is
// released, the indicated speed runs back up to the real one. The readout and
// the propeller governing of engine 2 work from that indicated speed.
#include <cstdint>

#include "engine_panel_state.h"
#include "gauge.h"
#include "glide.h"
#include "gauge_routines.h"
#include "host_entry.h"
#include "panel_services.h"
#include "prop_dial.h"

extern GaugeHeader proprpm2_gauge;

namespace {

// Host variables read by the dial.
constexpr std::uint32_t TOKEN_PROP_RPM = 0x2C4;    // engine-2 propeller speed, rpm
constexpr std::uint32_t TOKEN_PROP_LEVER = 0x239;  // engine-2 propeller lever, fraction of full travel

// Share of the remaining gap to the reference closed on each needle call
// while the brake runs the indication down or up.
constexpr double BRAKE_STEP = 0.02;
// How close (rpm) the indication must come to its reference to be captured.
constexpr double BRAKE_CAPTURE = 10.0;

// Needles (both call this, so each call of either one is one step of a brake
// transition): publishes the engine-2 propeller speed as read, and as shown.
double PANEL_CALL proprpm2_needle(NeedleElement* element) {
  EnginePanelState& state = engine_panel_state;
  state.prop_rpm_2 = element->source_var.value;
  const bool brake_engaged = state.prop_brake_on == 1.0;
  // What the indication is heading for: a braked propeller stops.
  const double reference = brake_engaged ? 0.0 : state.prop_rpm_2;

  if (state.prop_brake_toggled == 1.0) {
    // The switch was operated since the last call: a run-down starts from
    // the real speed, a run-up from standstill.
    state.prop_rpm_2_shown = brake_engaged ? state.prop_rpm_2 : 0.0;
    state.prop_brake_toggled = 0.0;
  }

  if (state.prop_brake_moving == 1.0) {
    state.prop_rpm_2_shown = part_way(state.prop_rpm_2_shown, reference, BRAKE_STEP);
    if (brake_engaged && reference + BRAKE_CAPTURE > state.prop_rpm_2_shown) {
      state.prop_rpm_2_shown = reference;
      state.prop_brake_moving = 0.0;
    }
    if (!brake_engaged && reference - BRAKE_CAPTURE < state.prop_rpm_2_shown) {
      state.prop_rpm_2_shown = reference;
      state.prop_brake_moving = 0.0;
    }
  } else if (!brake_engaged) {
    state.prop_rpm_2_shown = state.prop_rpm_2;
  }
  // Engaged and not moving: the propeller is held and the indication stays.

  return state.prop_rpm_2_shown;
}

// Readout and governing from the indicated speed as the needles last left it;
// slots are propeller rpm, indicated airspeed and propeller lever fraction.
double PANEL_CALL proprpm2_readout(StringElement* element) {
  return prop_dial::governed_readout(element, engine_panel_state.prop_rpm_2_shown,
                                     engine_panel_state.cond_lever_2_detent, 0x10184);
}

constexpr PropDial PROPRPM_2 = {
    .gauge = &proprpm2_gauge,
    .rpm_token = TOKEN_PROP_RPM,
    .lever_token = TOKEN_PROP_LEVER,
    .unlit_needle_bitmap = 0x3220,  // the lit needle's artwork (0x3120) under another number
    .needle = host_entry<proprpm2_needle>,
    .readout = host_entry<proprpm2_readout>,
};
using Dial = PropDialGauge<PROPRPM_2>;

}  // namespace

GaugeHeader proprpm2_gauge = {
    .version = 700,
    .name = "proprpm2",
    .elements = Dial::roots,
    .query = host_entry<gauge_routines::query>,
    .install = host_entry<gauge_routines::install>,
    .initialize = host_entry<gauge_routines::initialize>,
    .update = host_entry<gauge_routines::update>,
    .generate = host_entry<gauge_routines::generate>,
    .draw = host_entry<gauge_routines::draw>,
    .kill = host_entry<gauge_routines::kill>,
    .size_mm = 100,
    .mouse_areas = Dial::mouse_areas,
    .gauge_callback = host_entry<prop_dial_lighting>,
};
