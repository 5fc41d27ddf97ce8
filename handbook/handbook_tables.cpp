// The handbook's tables: the named states of every gauge, the names and units
// of the host variables the gauges read, and how cursors and help ids read.
#include <algorithm>

#include "aircraft_model.h"
#include "handbook.h"
#include "runtime/panel.h"
#include "runtime/values.h"

namespace panelhost::handbook {

namespace {

// Bus volts and the panel-light switch that light the engine dials.
#define DIALS_LIT "set 0x2F1 28; set 0xA 1"

// Needles turn at most their rate per update: 40 updates bring any of them
// from one end of its dial to the other.
const std::vector<StateRow> STATES = {
    // gauge                  state                                   actions
    {"power.management", "TO selected, both holds off (at load)", ""},
    {"power.management", "MCT selected", "click 3"},
    {"power.management", "CLB selected", "click 3; click 3"},
    {"power.management", "CRZ selected", "click 3; click 3; click 3"},
    {"power.management", "engine 1 torque hold on", "click 1"},
    {"power.management", "both torque holds on", "click 1; click 2"},
    {"power.management", "engine instruments failed: target and holds dark", "click 1; click 2; fail 0x14"},

    {"starters", "OFF & START ABORT (at load)", ""},
    {"starters", "CRANK", "click 3"},
    {"starters", "START A", "click 3; click 3"},
    {"starters", "START B", "click 3; click 3; click 3"},
    {"starters", "START A+B", "click 3; click 3; click 3; click 3"},
    {"starters", "CONT RELIGHT", "click 4"},
    {"starters", "START 1 ON: starter 1 running", "set 0x233 1"},
    {"starters", "START 1 FAIL: a first start in START B", "click 3; click 3; click 3; click 1; update 3"},
    {"starters", "propeller brake switched on", "click 5; update 3"},
    {"starters", "brake on, engine instruments failed: PROP BRK dark", "click 5; update 3; fail 0x14"},

    {"torque1", "no power (at load)", ""},
    {"torque1", "dial lit, torque 0", DIALS_LIT "; update 40"},
    {"torque1", "dial lit, torque 50 %", DIALS_LIT "; set 0x275 0.5; update 40"},
    {"torque1", "dial lit, torque 100 %", DIALS_LIT "; set 0x275 1; update 40"},
    {"torque1", "night, panel lights on: markings lit", DIALS_LIT "; set 0x275 0.5; update 40; light night"},
    {"torque1", "night, panel lights off", "set 0x2F1 28; set 0x275 0.5; update 40; light night"},
    {"torque1", "dusk, panel lights on", DIALS_LIT "; set 0x275 0.5; update 40; light dusk"},

    {"torque2", "no power (at load)", ""},
    {"torque2", "dial lit, torque 50 %", DIALS_LIT "; set 0x288 0.5; update 40"},
    {"torque2", "dial lit, torque 100 %", DIALS_LIT "; set 0x288 1; update 40"},
    {"torque2", "night, panel lights on: markings lit", DIALS_LIT "; set 0x288 0.5; update 40; light night"},

    {"proprpm1", "propeller stopped (at load)", ""},
    {"proprpm1", "dial lit, 1200 rpm", DIALS_LIT "; set 0x2BC 1200; set 0x22F 1; update 40"},
    {"proprpm1", "dial lit, 600 rpm", DIALS_LIT "; set 0x2BC 600; set 0x22F 0.5; update 40"},
    {"proprpm1", "night, panel lights on: markings lit",
     DIALS_LIT "; set 0x2BC 1200; set 0x22F 1; update 40; light night"},

    {"proprpm2", "propeller stopped (at load)", ""},
    {"proprpm2", "dial lit, 1200 rpm", DIALS_LIT "; set 0x2C4 1200; set 0x239 1; update 40"},
    {"proprpm2", "dial lit, 600 rpm", DIALS_LIT "; set 0x2C4 600; set 0x239 0.5; update 40"},
    {"proprpm2", "night, panel lights on: markings lit",
     DIALS_LIT "; set 0x2C4 1200; set 0x239 1; update 40; light night"},

    {"throttle.levers", "levers back, flaps up (at load)", ""},
    {"throttle.levers", "power levers full forward", "set 0x22E 1; set 0x238 1; update 40"},
    {"throttle.levers", "power levers in reverse", "set 0x22E -0.2; set 0x238 -0.2; update 40"},
    {"throttle.levers", "condition levers forward (fuel on)", "set 0x230 1; set 0x23A 1; update 40"},
    {"throttle.levers", "flaps full down", "set 0x148 16383; update 40"},
    {"throttle.levers", "left lever at its other end", "set 0x143 70000; update 40"},
    {"throttle.levers", "T-handle pulled", "set 0x82 1; set 0xA5 1; update 40"},

    {"Autopilot controls", "all lamps out (at load)", ""},
    {"Autopilot controls", "AP and YD", "set 0x67 1; set 0x72 1"},
    {"Autopilot controls", "HDG and NAV", "set 0x6A 1; set 0x69 1"},
    {"Autopilot controls", "APP and the lower-left lamp", "set 0x70 1; set 0x71 1"},
    {"Autopilot controls", "ALT: host altitude hold on at its target", "set 0x6C 1; click 1"},
    {"Autopilot controls", "IAS: climb to the selected altitude", "set 0x6D 9000; set 0x4A 3000; update 2; click 2"},
    {"Autopilot controls", "ALTSEL: host altitude hold on, away from its target",
     "set 0x6D 9000; set 0x4A 3000; set 0x6C 1"},
    {"Autopilot controls", "cycle lamp, second position", "click 6"},
    {"Autopilot controls", "cycle lamp, third position", "click 6; click 6"},
    {"Autopilot controls", "AP and YD engaged, autopilot failed: lamps dark", "set 0x67 1; set 0x72 1; fail 0x15"},
    {"Autopilot controls", "AP and YD at night", "set 0x67 1; set 0x72 1; light night"},

    {"Autopilot display", "nothing engaged (at load)", ""},
    {"Autopilot display", "AP, YD and HDG", "set 0x67 1; set 0x72 1; set 0x6A 1"},
    {"Autopilot display", "IAS with its target",
     "place Autopilot controls; set 0x74 160; set 0x6D 9000; set 0x4A 3000; update 2; click 2 Autopilot controls"},
    {"Autopilot display", "ALTSEL with the selected altitude",
     "place Autopilot controls; set 0x6D 9000; set 0x4A 3000; set 0x6C 1; update 2"},
    {"Autopilot display", "ALT", "place Autopilot controls; set 0x6C 1; update 2"},
    {"Autopilot display", "AP, YD and HDG, autopilot failed", "set 0x67 1; set 0x72 1; set 0x6A 1; fail 0x15"},
    {"Autopilot display", "AP, YD and HDG at night", "set 0x67 1; set 0x72 1; set 0x6A 1; light night"},

    {"Autopilot ADIdisplay", "nothing engaged (at load)", ""},
    {"Autopilot ADIdisplay", "NAV (VOR)", "set 0x69 1"},
    {"Autopilot ADIdisplay", "APP (LOC)", "set 0x70 1"},
    {"Autopilot ADIdisplay", "ALT", "place Autopilot controls; set 0x6C 1; update 2"},
    {"Autopilot ADIdisplay", "NAV, autopilot failed", "set 0x69 1; fail 0x15"},

    {"alt_knob", "at rest (at load)", ""},
    {"hdg_knob", "at rest (at load)", ""},
    {"hdg_knob", "turned right once", "click 1"},
    {"hdg_knob", "turned left once", "click 2"},
    {"crs_knob", "at rest (at load)", ""},
    {"crs_knob", "turned right once", "click 1"},
    {"crs_knob", "turned left once", "click 2"},
    {"vs_wheel", "at rest (at load)", ""},
    {"vs_wheel", "turned up once", "click 1"},
};

#undef DIALS_LIT

namespace t = aircraft::token;

// By token; the aircraft model names the ones it writes, the rest are named
// here for what the gauges do with them.
constexpr TokenName TOKENS[] = {
    {TOKEN_TICK, "tick counter", "updates"},
    {0x5, "declared by the torque 2 readout, not used", ""},
    {t::PANEL_LIGHTS, "panel light switch", "0 or 1"},
    {t::COURSE, "selected course", "deg"},
    {0x3C, "value kept for the quadrant readout", "whole number"},
    {t::AIRSPEED, "indicated airspeed", "kt"},
    {t::VERTICAL_SPEED, "vertical speed", "1/256 m/s"},
    {t::ALTITUDE_M, "altitude", "m"},
    {t::ALTITUDE_FT, "altitude", "ft"},
    {t::AP_MASTER, "autopilot master", "0 or 1"},
    {t::NAV_HOLD, "NAV hold", "0 or 1"},
    {t::HEADING_HOLD, "heading hold", "0 or 1"},
    {t::HEADING_TARGET, "heading target", "deg"},
    {t::ALTITUDE_HOLD, "altitude hold", "0 or 1"},
    {t::ALTITUDE_TARGET, "altitude-hold target", "ft"},
    {t::APPROACH_HOLD, "approach hold", "0 or 1"},
    {t::LOWER_LEFT, "state of the lower-left lamp", "0 or 1"},
    {t::YAW_DAMPER, "yaw damper", "0 or 1"},
    {t::AIRSPEED_TARGET, "airspeed target", "kt"},
    {0x77, "declared by the IAS and ALTSEL lamps, not used", ""},
    {t::VS_TARGET, "vertical-speed target", "ft/min"},
    {t::T_HANDLE_A, "T-handle quantity A", ""},
    {0x87, "declared in third slots, not used", ""},
    {t::T_HANDLE_B, "T-handle quantity B", ""},
    {t::LEFT_LEVER, "left quadrant lever", "0..70000"},
    {t::FLAPS, "flaps position", "0..16383"},
    {0x14F, "declared by the quadrant readout, not used", ""},
    {t::AIR_TEMPERATURE, "outside air temperature", "deg C"},
    {t::THROTTLE_1, "throttle 1", "fraction of full"},
    {t::PROP_LEVER_1, "propeller lever 1", "fraction of travel"},
    {t::MIXTURE_1, "fuel lever 1", "fraction"},
    {t::STARTER_1, "starter 1 running", "0 or 1"},
    {t::START_VALUE_1, "gas-generator speed 1", "0.1 %"},
    {t::THROTTLE_2, "throttle 2", "fraction of full"},
    {t::PROP_LEVER_2, "propeller lever 2", "fraction of travel"},
    {t::MIXTURE_2, "fuel lever 2", "fraction"},
    {t::STARTER_2, "starter 2 running", "0 or 1"},
    {t::START_VALUE_2, "gas-generator speed 2", "0.1 %"},
    {t::TORQUE_1, "engine 1 torque", "fraction of full scale"},
    {0x283, "declared by the propeller-brake switch, not used", ""},
    {t::TORQUE_2, "engine 2 torque", "fraction of full scale"},
    {t::PROP_RPM_1, "propeller speed 1", "rpm"},
    {t::PROP_RPM_2, "propeller speed 2", "rpm"},
    {t::BUS_VOLTS, "main bus", "V"},
    {0x318, "declared by the cycle lamp, not used", ""},
};

}  // namespace

// Returns the static table itself. gather keeps the rows whose gauge field equals a gauge's
// Linkage name exactly, spacing and case included, and takes them in table order, so a gauge's
// state pictures are numbered in the order its rows appear. Each row's actions are read by
// run_actions, so a row whose actions fail to parse stops the whole handbook with an error naming
// that gauge.
const std::vector<StateRow>& state_rows() { return STATES; }

// A linear search over the table. The first row with the token wins, and the pointer it returns is
// into a static array that lives as long as the program. gauge_page calls it once per token it
// prints.
const TokenName* token_name(std::uint32_t token) {
  const auto row = std::find_if(std::begin(TOKENS), std::end(TOKENS),
                                [token](const TokenName& name) { return name.token == token; });
  // A token with no row gives null, which the page shows as "(unnamed)" with an empty unit.
  return row == std::end(TOKENS) ? nullptr : row;
}

// The host's cursor table and help texts are not written down yet: the
// codes as the modules give them, until they are.
std::string cursor_text(std::int32_t cursor) { return "cursor " + std::to_string(cursor); }

// A help id of 0 means no parent of the area carried one, as child_areas leaves it, and prints as
// "none". Any other id prints as "help id " followed by hex(help_id). The page escapes the result.
std::string help_text(std::uint32_t help_id) { return help_id == 0 ? "none" : "help id " + hex(help_id); }

}  // namespace panelhost::handbook
