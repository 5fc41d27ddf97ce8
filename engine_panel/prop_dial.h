// The propeller-speed dial, declared once for both engines: proprpm1.cpp and
// proprpm2.cpp each give a PropDial (their tokens, unlit needle bitmap and
// callbacks) and name PropDialGauge<their dial>'s elements and mouse areas in
// their gauge header. Here too: the percent readout with its propeller
// governing, and the choice between the lit and the unlit face and needle.
//
// Both dials are built as one chain from the case:
//   0 case, 1 face lit, 2 face unlit, 3 readout, 4 needle lit, 5 needle unlit.
#pragma once

#include <cstdint>

#include "dial_elements.h"
#include "dial_lighting.h"
#include "element_chain.h"
#include "engine_panel_state.h"
#include "gauge.h"
#include "host_entry.h"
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

// Indicated airspeed, kt: the input of the governing schedule, both readouts'
// second slot.
inline constexpr std::uint32_t TOKEN_AIRSPEED = 0x3D;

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

}  // namespace prop_dial

// On each panel update, the lit face and needle while the dials are lit,
// otherwise the unlit ones.
inline void PANEL_CALL prop_dial_lighting(GaugeHeader* gauge, std::int32_t service, std::uint32_t) {
  if (service != SERVICE_PANEL_UPDATE) return;
  show_dial_lighting_set<prop_dial::CHAIN_LENGTH>(gauge->elements[0], prop_dial::LIT_POSITIONS,
                                                  prop_dial::UNLIT_POSITIONS);
}

// What tells the two propeller dials apart.
struct PropDial {
  GaugeHeader* gauge;
  std::uint32_t rpm_token;            // the engine's propeller speed: needles and the readout's first slot
  std::uint32_t lever_token;          // the engine's propeller lever: the readout's third slot
  std::uint32_t unlit_needle_bitmap;  // the lit needle's artwork under the dial's own number
  NeedleCallback needle;              // both needles
  StringCallback readout;             // shows the speed and governs the propeller lever
};

template <const PropDial& dial>
struct PropDialGauge {
  static inline FailureRecord no_failures[] = {{.key = 0}};
  static inline FailureRecord readout_failures[] = {{.key = 0x14, .action = 3}, {.key = 0}};

  // Gauge pixels the needles point at for 0 and 1200 rpm (100 %); one table
  // for the dial's two needles.
  static inline NonlinearityPoint calibration[2] = {
      {.point = {.x = 104, .y = 244}, .value = 0.0, .degrees = 0.0},
      {.point = {.x = 329, .y = 152}, .value = 1200.0, .degrees = 0.0},
  };

  // next_of[p]: the successor list of the element at chain position p.
  static Element* next_of[prop_dial::CHAIN_LENGTH - 1][2];

  static constexpr StaticImageElement image(std::uint32_t bitmap, std::uint32_t flags, Element** next) {
    return engine_dial::image(dial.gauge, bitmap, flags, no_failures, next);
  }
  static constexpr NeedleElement needle(std::uint32_t bitmap, std::uint32_t flags, Element** next) {
    return engine_dial::needle(dial.gauge, bitmap, flags, no_failures, dial.rpm_token, calibration, dial.needle, next);
  }

  // The chain, one element per position, each row naming its successor list.
  static constexpr std::uint32_t CASE = engine_dial::CASE, FACE_LIT = engine_dial::FACE_LIT,
                                 FACE_UNLIT = engine_dial::FACE_UNLIT, LIT = engine_dial::NEEDLE_LIT,
                                 UNLIT = engine_dial::NEEDLE_UNLIT;
  // clang-format off
  //                                                            bitmap                    flags
  static inline constinit StaticImageElement dial_case =  image(0x3100,                   CASE,       next_of[0]);  // 0
  static inline constinit StaticImageElement face_lit =   image(0x3110,                   FACE_LIT,   next_of[1]);  // 1
  static inline constinit StaticImageElement face_unlit = image(0x3110,                   FACE_UNLIT, next_of[2]);  // 2
  static inline constinit StringElement readout = engine_dial::readout(dial.gauge, readout_failures, dial.rpm_token,
      prop_dial::TOKEN_AIRSPEED, dial.lever_token, dial.readout,                                      next_of[3]);  // 3
  static inline constinit NeedleElement needle_lit =      needle(0x3120,                   LIT,        next_of[4]);  // 4
  static inline constinit NeedleElement needle_unlit =    needle(dial.unlit_needle_bitmap, UNLIT,      nullptr);     // 5
  // clang-format on

  static inline Element* roots[] = {&dial_case.header, nullptr};

  // The dial reacts to no clicks; the whole gauge only carries help.
  static inline MouseArea mouse_areas[] = {
      {.kind = AREA_PARENT, .box = {.x = 0, .y = 0, .width = 0, .height = 0}, .cursor = -1, .help_id = 0xAB58},
      {.kind = AREA_END_PARENT},
      {.kind = AREA_END_LIST},
  };
};

template <const PropDial& dial>
constinit Element* PropDialGauge<dial>::next_of[prop_dial::CHAIN_LENGTH - 1][2] = {
    {&face_lit.header, nullptr},   {&face_unlit.header, nullptr},   {&readout.header, nullptr},
    {&needle_lit.header, nullptr}, {&needle_unlit.header, nullptr},
};
