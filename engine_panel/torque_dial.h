// The torque dial, declared once for both engines: torque1.cpp and torque2.cpp
// each give a TorqueDial (their bitmaps, tokens, readout callback and
// reference marker) and name TorqueDialGauge<their dial>'s elements and mouse
// areas in their gauge header.
//
// A dial graduated 0 to 120 % with three needles on one pivot (the engine's
// torque, the power-management target_torque and the pilot's reference
// marker) and a three-digit percent readout below the pivot. Every dial part
// but the case and the readout is declared twice, lit and unlit; the gauge
// callback shows one set after dial_lighting.
//
// The chain, case first (the positions the gauge callback takes):
//   0 case, 1 face lit, 2 face unlit, 3 readout,
//   4 target marker lit, 5 target marker unlit,
//   6 reference marker lit, 7 reference marker unlit,
//   8 torque needle lit, 9 torque needle unlit.
//
// Example: torque 0.29 on the dial's first readout slot shows " 28" (0.29 x
// 100 is just below 29 in 64-bit reals, and the text truncates) and returns
// the product.
#pragma once

#include <cstdint>

#include "dial_elements.h"
#include "dial_lighting.h"
#include "element_chain.h"
#include "engine_panel_state.h"
#include "gauge.h"
#include "host_entry.h"
#include "panel_text.h"

// What tells the two torque dials apart.
struct TorqueDial {
  GaugeHeader* gauge;
  // The same artwork under each dial's own numbers.
  std::uint32_t case_bitmap;
  std::uint32_t face_bitmap;
  std::uint32_t torque_needle_bitmap;
  std::uint32_t target_marker_bitmap;
  std::uint32_t reference_marker_bitmap;
  // The engine's torque (torque needles and the readout's first slot) and
  // the readout's second and third slots.
  std::uint32_t torque_token;
  std::uint32_t readout_second_token;
  std::uint32_t readout_third_token;
  StringCallback readout;    // shows the torque (torque1's also sets dial_lighting)
  double* reference_marker;  // torque_marker_1 or torque_marker_2
};

namespace torque_dial {

inline constexpr double NEEDLE_LIMIT = 14000.0;
inline constexpr double MARKER_STEP = 0.01;
inline constexpr double MARKER_MAX = 1.2;  // 120 %, the top of the scale

// The chain's length, case to unlit torque needle.
inline constexpr std::uint32_t CHAIN_LENGTH = 10;

// Chain positions of the lit and unlit members of each pair.
inline constexpr std::uint32_t LIT_POSITIONS[] = {1, 4, 6, 8};
inline constexpr std::uint32_t UNLIT_POSITIONS[] = {2, 5, 7, 9};

}  // namespace torque_dial

// ---------------------------------------------------------------------------
// Element callbacks and mouse handlers

// Torque needles, lit and unlit: the engine torque from the needle's slot.
inline double PANEL_CALL torque_needle(NeedleElement* element) {
  const double torque = element->source_var.value;
  if (torque > torque_dial::NEEDLE_LIMIT) {
    return torque_dial::NEEDLE_LIMIT;
  }
  if (torque < 0.0) {
    return 0.0;
  }
  return torque;
}

// Target-torque markers: the power-management target, the same on both dials.
inline double PANEL_CALL target_torque_marker(NeedleElement*) { return engine_panel_state.target_torque; }

// Reference markers, lit and unlit: the dial's own marker.
template <double* marker>
double PANEL_CALL reference_marker(NeedleElement*) {
  return *marker;
}

// The readout's percent from the torque in its first slot: never negative,
// shown truncated in three characters, returned as computed.
inline double torque_readout_percent(StringElement* element) {
  double torque = element->source_vars[0].value;
  if (torque < 0.0) {
    torque = 0.0;
  }
  const double percent = torque * 100.0;
  write_number(element, "%3d", to_int32(percent));
  return percent;
}

// The arrows left and right of the knob step the reference marker by 1 %,
// repeating while held, kept within 0 to 120 %.
template <double* marker>
std::int32_t PANEL_CALL reference_marker_lower(PixPoint*, std::uint32_t) {
  *marker -= torque_dial::MARKER_STEP;
  if (*marker < 0.0) {
    *marker = 0.0;
  }
  return 0;
}

template <double* marker>
std::int32_t PANEL_CALL reference_marker_raise(PixPoint*, std::uint32_t) {
  *marker += torque_dial::MARKER_STEP;
  if (*marker > torque_dial::MARKER_MAX) {
    *marker = torque_dial::MARKER_MAX;
  }
  return 0;
}

// On each panel update, shows the lit set while dial_lighting is above zero
// and the unlit set otherwise.
inline void PANEL_CALL torque_dial_lighting(GaugeHeader* gauge, std::int32_t service, std::uint32_t) {
  if (service != SERVICE_PANEL_UPDATE) {
    return;
  }
  show_dial_lighting_set<torque_dial::CHAIN_LENGTH>(gauge->elements[0], torque_dial::LIT_POSITIONS,
                                                    torque_dial::UNLIT_POSITIONS);
}

// ---------------------------------------------------------------------------
// Declarations

template <const TorqueDial& dial>
struct TorqueDialGauge {
  static inline FailureRecord no_failures[] = {{.key = 0}};
  static inline FailureRecord failures_action_2[] = {{.key = 0x14, .action = 2}, {.key = 0}};
  static inline FailureRecord failures_action_3[] = {{.key = 0x14, .action = 3}, {.key = 0}};

  // Gauge pixels every needle points at for 0 % and 100 %; one table for
  // the dial's six needles.
  static inline NonlinearityPoint calibration[2] = {
      {.point = {.x = 104, .y = 244}, .value = 0.0, .degrees = 0.0},
      {.point = {.x = 331, .y = 151}, .value = 1.0, .degrees = 0.0},
  };

  // next_of[p]: the successor list of the element at chain position p.
  static Element* next_of[torque_dial::CHAIN_LENGTH - 1][2];

  static constexpr StaticImageElement image(std::uint32_t bitmap, std::uint32_t flags, Element** next) {
    return engine_dial::image(dial.gauge, bitmap, flags, no_failures, next);
  }
  static constexpr NeedleElement needle(std::uint32_t bitmap, std::uint32_t flags, FailureRecord* failures,
                                        std::uint32_t token, NeedleCallback callback, Element** next) {
    return engine_dial::needle(dial.gauge, bitmap, flags, failures, token, calibration, callback, next);
  }

  // The chain, one element per position, each row naming its successor list.
  static constexpr std::uint32_t CASE = engine_dial::CASE, FACE_LIT = engine_dial::FACE_LIT,
                                 FACE_UNLIT = engine_dial::FACE_UNLIT, LIT = engine_dial::NEEDLE_LIT,
                                 UNLIT = engine_dial::NEEDLE_UNLIT;
  static constexpr NeedleCallback TARGET = host_entry<target_torque_marker>;
  static constexpr NeedleCallback REFERENCE = host_entry<reference_marker<dial.reference_marker>>;
  static constexpr NeedleCallback TORQUE = host_entry<torque_needle>;
  // clang-format off
  //                                                            bitmap                        flags       failures           token              callback
  static inline constinit StaticImageElement dial_case =  image(dial.case_bitmap,             CASE,                                                       next_of[0]);  // 0
  static inline constinit StaticImageElement face_lit =   image(dial.face_bitmap,             FACE_LIT,                                                   next_of[1]);  // 1
  static inline constinit StaticImageElement face_unlit = image(dial.face_bitmap,             FACE_UNLIT,                                                 next_of[2]);  // 2
  static inline constinit StringElement readout = engine_dial::readout(dial.gauge, failures_action_3, dial.torque_token,
      dial.readout_second_token, dial.readout_third_token, dial.readout,                                                                next_of[3]);  // 3
  static inline constinit NeedleElement target_marker_lit =      needle(dial.target_marker_bitmap,    LIT,   failures_action_2, 0,                 TARGET,    next_of[4]);  // 4
  static inline constinit NeedleElement target_marker_unlit =    needle(dial.target_marker_bitmap,    UNLIT, failures_action_2, 0,                 TARGET,    next_of[5]);  // 5
  static inline constinit NeedleElement reference_marker_lit =   needle(dial.reference_marker_bitmap, LIT,   no_failures,       0,                 REFERENCE, next_of[6]);  // 6
  static inline constinit NeedleElement reference_marker_unlit = needle(dial.reference_marker_bitmap, UNLIT, no_failures,       0,                 REFERENCE, next_of[7]);  // 7
  static inline constinit NeedleElement torque_needle_lit =      needle(dial.torque_needle_bitmap,    LIT,   failures_action_2, dial.torque_token, TORQUE,    next_of[8]);  // 8
  static inline constinit NeedleElement torque_needle_unlit =    needle(dial.torque_needle_bitmap,    UNLIT, failures_action_2, dial.torque_token, TORQUE,    nullptr);     // 9
  // clang-format on

  static inline Element* roots[] = {&dial_case.header, nullptr};

  static inline MouseArea mouse_areas[] = {
      {.kind = AREA_PARENT, .box = {0, 0, 0, 0}, .cursor = -1, .help_id = 0xAB70},
      {.kind = AREA_CHILD,
       .box = {270, 330, 60, 60},
       .cursor = 3,
       .trigger_flags = TRIGGER_CLICK | TRIGGER_REPEAT,
       .handler = host_entry<reference_marker_lower<dial.reference_marker>>},
      {.kind = AREA_CHILD,
       .box = {330, 330, 60, 60},
       .cursor = 4,
       .trigger_flags = TRIGGER_CLICK | TRIGGER_REPEAT,
       .handler = host_entry<reference_marker_raise<dial.reference_marker>>},
      {.kind = AREA_END_PARENT},
      {.kind = AREA_END_LIST},
  };
};

template <const TorqueDial& dial>
constinit Element* TorqueDialGauge<dial>::next_of[torque_dial::CHAIN_LENGTH - 1][2] = {
    {&face_lit.header, nullptr},
    {&face_unlit.header, nullptr},
    {&readout.header, nullptr},
    {&target_marker_lit.header, nullptr},
    {&target_marker_unlit.header, nullptr},
    {&reference_marker_lit.header, nullptr},
    {&reference_marker_unlit.header, nullptr},
    {&torque_needle_lit.header, nullptr},
    {&torque_needle_unlit.header, nullptr},
};
