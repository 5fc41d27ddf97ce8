// torque1: the torque indicator of engine 1 (the dial is torque_dial.h's).
//
// This readout also decides the lighting of all four engine dials: it
// publishes dial_lighting from the panel-light condition and switch.
#include <cstdint>

#include "engine_panel_state.h"
#include "gauge_routines.h"
#include "host_entry.h"
#include "torque_dial.h"

extern GaugeHeader torque1_gauge;

namespace {

// Reference marker, a torque fraction (1.0 = 100 %), kept within 0.0 to 1.2.
double torque_marker_1 = 1.0;

// Host variables.
constexpr std::uint32_t TOKEN_ENGINE_TORQUE = 0x275;    // fraction, 1.0 = 100 %
constexpr std::uint32_t TOKEN_LIGHT_CONDITION = 0x2F1;  // the dials light only above 20.0
constexpr std::uint32_t TOKEN_LIGHT_SWITCH = 0xA;       // a factor, 0 = off

constexpr double LIGHT_CONDITION_THRESHOLD = 20.0;

// Readout: slot 1 engine-1 torque, slot 2 lighting condition, slot 3
// lighting switch. Sets dial_lighting for every engine dial, then shows the
// torque in percent.
double PANEL_CALL torque_1_readout(StringElement* element) {
  engine_panel_state.dial_lighting =
      element->source_vars[1].value > LIGHT_CONDITION_THRESHOLD ? element->source_vars[2].value : 0.0;
  return torque_readout_percent(element);
}

constexpr TorqueDial TORQUE_1 = {
    .gauge = &torque1_gauge,
    .case_bitmap = 0x2900,
    .face_bitmap = 0x2910,
    .torque_needle_bitmap = 0x2920,
    .target_marker_bitmap = 0x2930,
    .reference_marker_bitmap = 0x2940,
    .torque_token = TOKEN_ENGINE_TORQUE,
    .readout_second_token = TOKEN_LIGHT_CONDITION,
    .readout_third_token = TOKEN_LIGHT_SWITCH,
    .readout = host_entry<torque_1_readout>,
    .reference_marker = &torque_marker_1,
};
using Dial = TorqueDialGauge<TORQUE_1>;

}  // namespace

GaugeHeader torque1_gauge = {
    .version = 700,
    .name = "torque1",
    .elements = Dial::roots,
    .query = host_entry<gauge_routines::query>,
    .install = host_entry<gauge_routines::install>,
    .initialize = host_entry<gauge_routines::initialize>,
    .update = host_entry<gauge_routines::update>,
    .generate = host_entry<gauge_routines::generate>,
    .draw = host_entry<gauge_routines::draw>,
    .kill = host_entry<gauge_routines::kill>,
    .reserved = nullptr,
    .size_mm = 100,
    .mouse_areas = Dial::mouse_areas,
    .gauge_callback = host_entry<torque_dial_lighting>,
};
