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
constexpr std::uint32_t TOKEN_AIRSPEED = 0x3D;     // indicated airspeed, kt: input of the governing schedule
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

void PANEL_CALL proprpm1_update(GaugeHeader* gauge, std::int32_t service, std::uint32_t) {
  prop_dial::select_lighting(gauge, service);
}

FailureRecord no_failures[] = {{.key = 0}};
FailureRecord readout_failures[] = {{.key = 0x14, .action = 3}, {.key = 0}};

NonlinearityPoint proprpm1_calibration[] = {
    {.point = {.x = 104, .y = 244}, .value = 0.0, .degrees = 0.0},
    {.point = {.x = 329, .y = 152}, .value = 1200.0, .degrees = 0.0},
};

// The chain, declared from its end back to the case.

// 5: speed needle, unlit.
NeedleElement needle_unlit = {
    .header = {.kind = NEEDLE,
               .bitmap_id = 0x3120,
               .position = {.x = 210, .y = 200},
               .offset = {.x = 0, .y = 22},
               .gauge = &proprpm1_gauge,
               .failures = no_failures,
               .image_flags = 0x40000003},
    .source_var = {.token = TOKEN_PROP_RPM},
    .calibration = proprpm1_calibration,
    .calibration_count = 2,
    .max_degrees_per_update = 6,
    .update_callback = host_entry<proprpm1_needle>,
};
Element* after_needle_lit[] = {&needle_unlit.header, nullptr};

// 4: speed needle, lit.
NeedleElement needle_lit = {
    .header = {.kind = NEEDLE,
               .bitmap_id = 0x3120,
               .position = {.x = 210, .y = 200},
               .offset = {.x = 0, .y = 22},
               .gauge = &proprpm1_gauge,
               .next_elements = after_needle_lit,
               .failures = no_failures,
               .image_flags = 0x40000007},
    .source_var = {.token = TOKEN_PROP_RPM},
    .calibration = proprpm1_calibration,
    .calibration_count = 2,
    .max_degrees_per_update = 6,
    .update_callback = host_entry<proprpm1_needle>,
};
Element* after_readout[] = {&needle_lit.header, nullptr};

// 3: speed readout and governing.
StringElement readout = {
    .header = {.kind = STRING,
               .bitmap_id = NO_BITMAP,
               .position = {.x = 140, .y = 278},
               .gauge = &proprpm1_gauge,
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
    .update_callback = host_entry<proprpm1_readout>,
};
Element* after_face_unlit[] = {&readout.header, nullptr};

// 2: dial face, unlit.
StaticImageElement face_unlit = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x3110,
               .position = {.x = 9, .y = 0},
               .gauge = &proprpm1_gauge,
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
               .gauge = &proprpm1_gauge,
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
               .gauge = &proprpm1_gauge,
               .next_elements = after_case,
               .failures = no_failures,
               .image_flags = 0x1},
};
Element* proprpm1_elements[] = {&dial_case.header, nullptr};

// The dial reacts to no clicks; the whole gauge only carries help.
MouseArea proprpm1_mouse_areas[] = {
    {.kind = AREA_PARENT, .box = {.x = 0, .y = 0, .width = 0, .height = 0}, .cursor = -1, .help_id = 0xAB58},
    {.kind = AREA_END_PARENT},
    {.kind = AREA_END_LIST},
};

}  // namespace

GaugeHeader proprpm1_gauge = {
    .version = 700,
    .name = "proprpm1",
    .elements = proprpm1_elements,
    .query = host_entry<gauge_routines::query>,
    .install = host_entry<gauge_routines::install>,
    .initialize = host_entry<gauge_routines::initialize>,
    .update = host_entry<gauge_routines::update>,
    .generate = host_entry<gauge_routines::generate>,
    .draw = host_entry<gauge_routines::draw>,
    .kill = host_entry<gauge_routines::kill>,
    .size_mm = 100,
    .mouse_areas = proprpm1_mouse_areas,
    .gauge_callback = host_entry<proprpm1_update>,
};
