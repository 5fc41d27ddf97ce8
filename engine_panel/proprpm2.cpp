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
constexpr std::uint32_t TOKEN_AIRSPEED = 0x3D;     // indicated airspeed, kt: input of the governing schedule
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

void PANEL_CALL proprpm2_update(GaugeHeader* gauge, std::int32_t service, std::uint32_t) {
  prop_dial::select_lighting(gauge, service);
}

FailureRecord no_failures[] = {{.key = 0}};
FailureRecord readout_failures[] = {{.key = 0x14, .action = 3}, {.key = 0}};

NonlinearityPoint proprpm2_calibration[] = {
    {.point = {.x = 104, .y = 244}, .value = 0.0, .degrees = 0.0},
    {.point = {.x = 329, .y = 152}, .value = 1200.0, .degrees = 0.0},
};

// The chain, declared from its end back to the case.

// 5: speed needle, unlit (same artwork as the lit needle, its own number).
NeedleElement needle_unlit = {
    .header = {.kind = NEEDLE,
               .bitmap_id = 0x3220,
               .position = {.x = 210, .y = 200},
               .offset = {.x = 0, .y = 22},
               .gauge = &proprpm2_gauge,
               .failures = no_failures,
               .image_flags = 0x40000003},
    .source_var = {.token = TOKEN_PROP_RPM},
    .calibration = proprpm2_calibration,
    .calibration_count = 2,
    .max_degrees_per_update = 6,
    .update_callback = host_entry<proprpm2_needle>,
};
Element* after_needle_lit[] = {&needle_unlit.header, nullptr};

// 4: speed needle, lit.
NeedleElement needle_lit = {
    .header = {.kind = NEEDLE,
               .bitmap_id = 0x3120,
               .position = {.x = 210, .y = 200},
               .offset = {.x = 0, .y = 22},
               .gauge = &proprpm2_gauge,
               .next_elements = after_needle_lit,
               .failures = no_failures,
               .image_flags = 0x40000007},
    .source_var = {.token = TOKEN_PROP_RPM},
    .calibration = proprpm2_calibration,
    .calibration_count = 2,
    .max_degrees_per_update = 6,
    .update_callback = host_entry<proprpm2_needle>,
};
Element* after_readout[] = {&needle_lit.header, nullptr};

// 3: speed readout and governing.
StringElement readout = {
    .header = {.kind = STRING,
               .bitmap_id = NO_BITMAP,
               .position = {.x = 140, .y = 278},
               .gauge = &proprpm2_gauge,
               .next_elements = after_readout,
               .failures = readout_failures,
               .image_flags = 0x6},
    .source_vars = {{.token = TOKEN_PROP_RPM}, {.token = TOKEN_AIRSPEED}, {.token = TOKEN_PROP_LEVER}},
    .box = {.x = 143, .y = 53},
    .foreground = 0x0D71F5,
    .background = 0x0A0A0A,
    .highlight = 0x5C5C5C,
    .font_name = "Quartz",
    .font_weight = 400,
    .char_set = 1,
    .draw_text_flags = 0x25,
    .max_chars = 3,
    .update_callback = host_entry<proprpm2_readout>,
};
Element* after_face_unlit[] = {&readout.header, nullptr};

// 2: dial face, unlit.
StaticImageElement face_unlit = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x3110,
               .position = {.x = 9, .y = 0},
               .gauge = &proprpm2_gauge,
               .next_elements = after_face_unlit,
               .failures = no_failures,
               .image_flags = 0x40000001},
};
Element* after_face_lit[] = {&face_unlit.header, nullptr};

// 1: dial face, lit.
StaticImageElement face_lit = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x3110,
               .position = {.x = 9, .y = 0},
               .gauge = &proprpm2_gauge,
               .next_elements = after_face_lit,
               .failures = no_failures,
               .image_flags = 0x40000005},
};
Element* after_case[] = {&face_lit.header, nullptr};

// 0: dial case.
StaticImageElement dial_case = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x3100,
               .position = {.x = 9, .y = 0},
               .gauge = &proprpm2_gauge,
               .next_elements = after_case,
               .failures = no_failures,
               .image_flags = 0x1},
};
Element* proprpm2_elements[] = {&dial_case.header, nullptr};

// The dial reacts to no clicks; the whole gauge only carries help.
MouseArea proprpm2_mouse_areas[] = {
    {.kind = AREA_PARENT, .box = {.x = 0, .y = 0, .width = 0, .height = 0}, .cursor = -1, .help_id = 0xAB58},
    {.kind = AREA_END_PARENT},
    {.kind = AREA_END_LIST},
};

}  // namespace

GaugeHeader proprpm2_gauge = {
    .version = 700,
    .name = "proprpm2",
    .elements = proprpm2_elements,
    .query = host_entry<gauge_routines::query>,
    .install = host_entry<gauge_routines::install>,
    .initialize = host_entry<gauge_routines::initialize>,
    .update = host_entry<gauge_routines::update>,
    .generate = host_entry<gauge_routines::generate>,
    .draw = host_entry<gauge_routines::draw>,
    .kill = host_entry<gauge_routines::kill>,
    .size_mm = 100,
    .mouse_areas = proprpm2_mouse_areas,
    .gauge_callback = host_entry<proprpm2_update>,
};
