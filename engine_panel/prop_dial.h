// What the two propeller-speed dials (proprpm1, proprpm2) have in common: the
// percent readout with its propeller governing, and the choice between the
// lit and the unlit dial face and needle.
//
// Both dials are built as one chain from the case:
//   0 case, 1 face lit, 2 face unlit, 3 readout, 4 needle lit, 5 needle unlit.
#pragma once

#include <cstdint>

#include "dial_lighting.h"
#include "element_chain.h"
#include "engine_panel_state.h"
#include "gauge.h"
#include "panel_services.h"
#include "panel_text.h"

namespace prop_dial {

// 1200 propeller rpm is 100 %.
inline constexpr double RPM_PER_PERCENT = 12.0;

// The propeller lever's key-event scale: the host's lever fraction times
// this is the lever's present position in command units.
inline constexpr double LEVER_SCALE = 16380.0;

// Lever units moved per percent of speed error on each governing step.
inline constexpr double LEVER_UNITS_PER_PERCENT = 8.0;

// Half-width of the band around the target in which the governor rests.
inline constexpr double GOVERNING_BAND = 0.5;

// Readout of a dial: shows the speed in percent and, with the engine's
// condition lever in its top two detents, nudges the propeller lever toward
// the governed speed.
//   element's slots: [1] indicated airspeed in knots, [2] propeller lever fraction
//   rpm:    the speed the dial shows (engine 1 already without negatives)
//   detent: the engine's condition-lever detent
// Returns the speed in percent.
inline double governed_readout(StringElement* element, double rpm, double detent, std::uint32_t lever_event) {
  const double airspeed = element->source_vars[1].value;
  const double lever = element->source_vars[2].value * LEVER_SCALE;
  const double percent = rpm / RPM_PER_PERCENT;

  bool governing = false;
  double target = 0.0;
  if (detent == 1.0) {
    // Normal flight: 100 % up to 120 knots, then 0.29 % less per knot,
    // down to 77 % (about 199.3 knots).
    target = (120.0 - airspeed) * 0.29 + 100.0;
    if (target < 77.0) target = 77.0;
    if (target > 100.0) target = 100.0;
    governing = true;
  } else if (detent == 0.0) {
    // Maximum propeller speed.
    target = 100.0;
    governing = true;
  }
  // Feather and fuel shut-off detents leave the propeller lever alone.

  if (governing && (percent + GOVERNING_BAND < target || percent - GOVERNING_BAND > target)) {
    trigger_key_event(lever_event, to_int32(lever - (percent - target) * LEVER_UNITS_PER_PERCENT));
  }

  write_number(element, "%3d", to_int32(percent));
  return percent;
}

// The chain's length, case to unlit needle.
inline constexpr std::uint32_t CHAIN_LENGTH = 6;

// Chain positions of the lit and unlit face and needle.
inline constexpr std::uint32_t LIT_POSITIONS[] = {1, 4};
inline constexpr std::uint32_t UNLIT_POSITIONS[] = {2, 5};

// Per-update service: the lit face and needle while the dials are lit,
// otherwise the unlit ones.
inline void select_lighting(GaugeHeader* gauge, std::int32_t service) {
  if (service != SERVICE_PANEL_UPDATE) return;
  show_dial_lighting_set<CHAIN_LENGTH>(gauge->elements[0], LIT_POSITIONS, UNLIT_POSITIONS);
}

}  // namespace prop_dial
