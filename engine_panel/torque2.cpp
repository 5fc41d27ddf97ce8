// The torque indicator of engine 2: a dial graduated 0 to 120 % with three
// needles on one pivot (engine torque, the power-management target and the
// pilot's reference marker) and a three-digit percent readout below the
// pivot. Every dial part but the case and the readout is declared twice, lit
// and unlit; the gauge callback shows one set after dial_lighting.
//
// Its readout declares two more host variables that it leaves unused; the
// lighting of the dials is decided by torque1 alone.
#include <cstdint>

#include "engine_panel_state.h"
#include "gauge_routines.h"
#include "host_entry.h"
#include "panel_services.h"
#include "panel_text.h"
#include "torque_dial.h"

extern GaugeHeader torque2_gauge;

namespace {

// Reference marker, a torque fraction (1.0 = 100 %), kept within 0.0 to 1.2.
double torque_marker_2 = 1.0;

// Host variables.
constexpr std::uint32_t TOKEN_ENGINE_TORQUE = 0x288;  // fraction, 1.0 = 100 %
constexpr std::uint32_t TOKEN_UNUSED_2 = 0x5;
constexpr std::uint32_t TOKEN_UNUSED_3 = 0xA;

// ---------------------------------------------------------------------------
// Element callbacks

// Readout: slot 1 engine-2 torque; slots 2 and 3 are read by the host but
// not used here.
double PANEL_CALL torque_2_readout(StringElement* element) { return torque_readout_percent(element); }

double PANEL_CALL torque_marker_2_value(NeedleElement*) { return torque_marker_2; }

// ---------------------------------------------------------------------------
// Mouse handlers: the arrows left and right of the knob step the reference
// marker by 1 %, repeating while held.

std::int32_t PANEL_CALL torque_marker_2_lower(PixPoint*, std::uint32_t) {
  torque_marker_lower(torque_marker_2);
  return 0;
}

std::int32_t PANEL_CALL torque_marker_2_raise(PixPoint*, std::uint32_t) {
  torque_marker_raise(torque_marker_2);
  return 0;
}

// ---------------------------------------------------------------------------
// Declarations

FailureRecord no_failures[] = {{.key = 0}};
FailureRecord failures_action_2[] = {{.key = 0x14, .action = 2}, {.key = 0}};
FailureRecord failures_action_3[] = {{.key = 0x14, .action = 3}, {.key = 0}};

// Gauge pixels the needles point at for 0 % and 100 %.
NonlinearityPoint torque_calibration[] = {
    {.point = {.x = 104, .y = 244}, .value = 0.0, .degrees = 0.0},
    {.point = {.x = 331, .y = 151}, .value = 1.0, .degrees = 0.0},
};

// The chain is declared from its end (the torque needles) back to the case.

NeedleElement torque_needle_unlit = {
    .header = {.kind = NEEDLE,
               .bitmap_id = 0x3020,
               .position = torque_dial::NEEDLE_PIVOT,
               .offset = torque_dial::NEEDLE_ORIGIN,
               .gauge = &torque2_gauge,
               .failures = failures_action_2,
               .image_flags = 0x40000003},
    .source_var = {.token = TOKEN_ENGINE_TORQUE},
    .calibration = torque_calibration,
    .calibration_count = 2,
    .max_degrees_per_update = 6,
    .update_callback = host_entry<torque_needle>,
};
Element* after_torque_needle_lit[] = {&torque_needle_unlit.header, nullptr};

NeedleElement torque_needle_lit = {
    .header = {.kind = NEEDLE,
               .bitmap_id = 0x3020,
               .position = torque_dial::NEEDLE_PIVOT,
               .offset = torque_dial::NEEDLE_ORIGIN,
               .gauge = &torque2_gauge,
               .next_elements = after_torque_needle_lit,
               .failures = failures_action_2,
               .image_flags = 0x40000007},
    .source_var = {.token = TOKEN_ENGINE_TORQUE},
    .calibration = torque_calibration,
    .calibration_count = 2,
    .max_degrees_per_update = 6,
    .update_callback = host_entry<torque_needle>,
};
Element* after_reference_marker_unlit[] = {&torque_needle_lit.header, nullptr};

NeedleElement reference_marker_unlit = {
    .header = {.kind = NEEDLE,
               .bitmap_id = 0x3040,
               .position = torque_dial::NEEDLE_PIVOT,
               .offset = torque_dial::NEEDLE_ORIGIN,
               .gauge = &torque2_gauge,
               .next_elements = after_reference_marker_unlit,
               .failures = no_failures,
               .image_flags = 0x40000003},
    .calibration = torque_calibration,
    .calibration_count = 2,
    .max_degrees_per_update = 6,
    .update_callback = host_entry<torque_marker_2_value>,
};
Element* after_reference_marker_lit[] = {&reference_marker_unlit.header, nullptr};

NeedleElement reference_marker_lit = {
    .header = {.kind = NEEDLE,
               .bitmap_id = 0x3040,
               .position = torque_dial::NEEDLE_PIVOT,
               .offset = torque_dial::NEEDLE_ORIGIN,
               .gauge = &torque2_gauge,
               .next_elements = after_reference_marker_lit,
               .failures = no_failures,
               .image_flags = 0x40000007},
    .calibration = torque_calibration,
    .calibration_count = 2,
    .max_degrees_per_update = 6,
    .update_callback = host_entry<torque_marker_2_value>,
};
Element* after_target_marker_unlit[] = {&reference_marker_lit.header, nullptr};

NeedleElement target_marker_unlit = {
    .header = {.kind = NEEDLE,
               .bitmap_id = 0x3030,
               .position = torque_dial::NEEDLE_PIVOT,
               .offset = torque_dial::NEEDLE_ORIGIN,
               .gauge = &torque2_gauge,
               .next_elements = after_target_marker_unlit,
               .failures = failures_action_2,
               .image_flags = 0x40000003},
    .calibration = torque_calibration,
    .calibration_count = 2,
    .max_degrees_per_update = 6,
    .update_callback = host_entry<target_torque_marker>,
};
Element* after_target_marker_lit[] = {&target_marker_unlit.header, nullptr};

NeedleElement target_marker_lit = {
    .header = {.kind = NEEDLE,
               .bitmap_id = 0x3030,
               .position = torque_dial::NEEDLE_PIVOT,
               .offset = torque_dial::NEEDLE_ORIGIN,
               .gauge = &torque2_gauge,
               .next_elements = after_target_marker_lit,
               .failures = failures_action_2,
               .image_flags = 0x40000007},
    .calibration = torque_calibration,
    .calibration_count = 2,
    .max_degrees_per_update = 6,
    .update_callback = host_entry<target_torque_marker>,
};
Element* after_readout[] = {&target_marker_lit.header, nullptr};

StringElement readout = {
    .header = {.kind = STRING,
               .bitmap_id = NO_BITMAP,
               .position = {.x = 140, .y = 278},
               .gauge = &torque2_gauge,
               .next_elements = after_readout,
               .failures = failures_action_3,
               .image_flags = 0x6},
    .source_vars = {{.token = TOKEN_ENGINE_TORQUE}, {.token = TOKEN_UNUSED_2}, {.token = TOKEN_UNUSED_3}},
    .box = {.x = 143, .y = 53},
    .foreground = torque_dial::READOUT_FOREGROUND,
    .background = torque_dial::READOUT_BACKGROUND,
    .highlight = torque_dial::READOUT_HIGHLIGHT,
    .font_name = "Quartz",
    .font_weight = 400,
    .char_set = 1,
    .draw_text_flags = 0x25,
    .max_chars = 3,
    .update_callback = host_entry<torque_2_readout>,
};
Element* after_face_unlit[] = {&readout.header, nullptr};

StaticImageElement face_unlit = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x3010,
               .position = {.x = 9, .y = 0},
               .gauge = &torque2_gauge,
               .next_elements = after_face_unlit,
               .failures = no_failures,
               .image_flags = 0x40000001},
};
Element* after_face_lit[] = {&face_unlit.header, nullptr};

StaticImageElement face_lit = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x3010,
               .position = {.x = 9, .y = 0},
               .gauge = &torque2_gauge,
               .next_elements = after_face_lit,
               .failures = no_failures,
               .image_flags = 0x40000005},
};
Element* after_case[] = {&face_lit.header, nullptr};

StaticImageElement dial_case = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x3000,
               .position = {.x = 9, .y = 0},
               .gauge = &torque2_gauge,
               .next_elements = after_case,
               .failures = no_failures,
               .image_flags = 0x1},
};

Element* roots[] = {&dial_case.header, nullptr};

MouseArea mouse_areas[] = {
    {.kind = AREA_PARENT, .box = {0, 0, 0, 0}, .cursor = -1, .help_id = 0xAB70},
    {.kind = AREA_CHILD,
     .box = {270, 330, 60, 60},
     .cursor = 3,
     .trigger_flags = TRIGGER_CLICK | TRIGGER_REPEAT,
     .handler = host_entry<torque_marker_2_lower>},
    {.kind = AREA_CHILD,
     .box = {330, 330, 60, 60},
     .cursor = 4,
     .trigger_flags = TRIGGER_CLICK | TRIGGER_REPEAT,
     .handler = host_entry<torque_marker_2_raise>},
    {.kind = AREA_END_PARENT},
    {.kind = AREA_END_LIST},
};

}  // namespace

GaugeHeader torque2_gauge = {
    .version = 700,
    .name = "torque2",
    .elements = roots,
    .query = host_entry<gauge_routines::query>,
    .install = host_entry<gauge_routines::install>,
    .initialize = host_entry<gauge_routines::initialize>,
    .update = host_entry<gauge_routines::update>,
    .generate = host_entry<gauge_routines::generate>,
    .draw = host_entry<gauge_routines::draw>,
    .kill = host_entry<gauge_routines::kill>,
    .reserved = nullptr,
    .size_mm = 100,
    .mouse_areas = mouse_areas,
    .gauge_callback = host_entry<torque_dial_lighting>,
};
