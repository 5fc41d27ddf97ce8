// What the two torque dials (torque1, torque2) have in common: the element
// callbacks that are the same on both, the readout's percent text, the
// reference-marker steps and the gauge callback that shows the lit or the
// unlit set.
//
// Each dial is one chain of elements:
//   0 case, 1 face lit, 2 face unlit, 3 readout,
//   4 target marker lit, 5 target marker unlit,
//   6 reference marker lit, 7 reference marker unlit,
//   8 torque needle lit, 9 torque needle unlit.
#pragma once

#include <cstdint>

#include "dial_lighting.h"
#include "element_chain.h"
#include "engine_panel_state.h"
#include "gauge.h"
#include "panel_text.h"

namespace torque_dial {

// Look shared by both readouts.
inline constexpr std::uint32_t READOUT_FOREGROUND = 0x0D71F5;
inline constexpr std::uint32_t READOUT_BACKGROUND = 0x0A0A0A;
inline constexpr std::uint32_t READOUT_HIGHLIGHT = 0x5C5C5C;

// All needles turn about one pivot.
inline constexpr PixPoint NEEDLE_PIVOT = {.x = 210, .y = 200};
inline constexpr PixPoint NEEDLE_ORIGIN = {.x = 0, .y = 22};

inline constexpr double NEEDLE_LIMIT = 14000.0;
inline constexpr double MARKER_STEP = 0.01;
inline constexpr double MARKER_MAX = 1.2;  // 120 %, the top of the scale

// The chain's length, case to unlit needle.
inline constexpr std::uint32_t CHAIN_LENGTH = 10;

// Chain positions of the lit and unlit members of each pair.
inline constexpr std::uint32_t LIT_POSITIONS[] = {1, 4, 6, 8};
inline constexpr std::uint32_t UNLIT_POSITIONS[] = {2, 5, 7, 9};

}  // namespace torque_dial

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

// One step of a reference marker, kept within 0 to 120 %.
inline void torque_marker_lower(double& marker) {
  marker -= torque_dial::MARKER_STEP;
  if (marker < 0.0) {
    marker = 0.0;
  }
}

inline void torque_marker_raise(double& marker) {
  marker += torque_dial::MARKER_STEP;
  if (marker > torque_dial::MARKER_MAX) {
    marker = torque_dial::MARKER_MAX;
  }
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
