// torque2: the torque indicator of engine 2 (the dial is torque_dial.h's).
//
// Its readout declares two more host variables that it leaves unused; the
// lighting of the dials is decided by torque1 alone.
#include <cstdint>

#include "gauge_routines.h"
#include "host_entry.h"
#include "torque_dial.h"

extern GaugeHeader torque2_gauge;

namespace {

// Reference marker, a torque fraction (1.0 = 100 %), kept within 0.0 to 1.2.
double torque_marker_2 = 1.0;

// Host variables.
constexpr std::uint32_t TOKEN_ENGINE_TORQUE = 0x288;  // fraction, 1.0 = 100 %
constexpr std::uint32_t TOKEN_UNUSED_2 = 0x5;
constexpr std::uint32_t TOKEN_UNUSED_3 = 0xA;

// Readout: slot 1 engine-2 torque; slots 2 and 3 are read by the host but
// not used here.
double PANEL_CALL torque_2_readout(StringElement* element) { return torque_readout_percent(element); }

constexpr TorqueDial TORQUE_2 = {
    .gauge = &torque2_gauge,
    .case_bitmap = 0x3000,
    .face_bitmap = 0x3010,
    .torque_needle_bitmap = 0x3020,
    .target_marker_bitmap = 0x3030,
    .reference_marker_bitmap = 0x3040,
    .torque_token = TOKEN_ENGINE_TORQUE,
    .readout_second_token = TOKEN_UNUSED_2,
    .readout_third_token = TOKEN_UNUSED_3,
    .readout = host_entry<torque_2_readout>,
    .reference_marker = &torque_marker_2,
};
using Dial = TorqueDialGauge<TORQUE_2>;

}  // namespace

GaugeHeader torque2_gauge = {
    .version = 700,
    .name = "torque2",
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
