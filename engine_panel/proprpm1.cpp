// proprpm1: engine-1 propeller speed, 0 to 120 %, with a three-digit percent
// readout. The needle publishes the engine-1 propeller speed for power
// management and the start panel; the readout governs the engine-1 propeller
// lever while condition lever 1 sits in its top two detents.
#include <cstdint>

#include "engine_panel_state.h"
#include "gauge.h"
#include "gauge_routines.h"
#include "host_entry.h"
#include "panel_services.h"
#include "prop_dial.h"

extern GaugeHeader proprpm1_gauge;

namespace {

// Host variables read by the dial.
constexpr std::uint32_t TOKEN_PROP_RPM = 0x2BC;    // engine-1 propeller speed, rpm
constexpr std::uint32_t TOKEN_PROP_LEVER = 0x22F;  // engine-1 propeller lever, fraction of full travel

// The speed the needle can show.
constexpr double PROP_RPM_1_MAX = 14000.0;

// Needles: the engine-1 propeller speed, limited to 0..14000 rpm; also what
// the other gauges see as the engine-1 propeller speed.
double PANEL_CALL proprpm1_needle(NeedleElement* element) {
  double rpm = element->source_var.value;
  if (rpm > PROP_RPM_1_MAX) {
    rpm = PROP_RPM_1_MAX;
  } else if (rpm < 0.0) {
    rpm = 0.0;
  }
  engine_panel_state.prop_rpm_1 = rpm;
  return rpm;
}

// Readout and governing: slots are propeller rpm, indicated airspeed and
// propeller lever fraction.
double PANEL_CALL proprpm1_readout(StringElement* element) {
  double rpm = element->source_vars[0].value;
  if (rpm < 0.0) rpm = 0.0;
  return prop_dial::governed_readout(element, rpm, engine_panel_state.cond_lever_1_detent, 0x10183);
}

constexpr PropDial PROPRPM_1 = {
    .gauge = &proprpm1_gauge,
    .rpm_token = TOKEN_PROP_RPM,
    .lever_token = TOKEN_PROP_LEVER,
    .unlit_needle_bitmap = 0x3120,
    .needle = host_entry<proprpm1_needle>,
    .readout = host_entry<proprpm1_readout>,
};
using Dial = PropDialGauge<PROPRPM_1>;

}  // namespace

GaugeHeader proprpm1_gauge = {
    .version = 700,
    .name = "proprpm1",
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
