/*
 * Holds a fixed table of probe names with their unit, a meaning in plain words and, for modes and
 * lamps, the names of their states. find_quantity looks a name up by exact match; quantity_states
 * splits an entry's '|'-separated states into a list whose position is the state's value. Entries
 * are returned as pointers into the static table, so they stay valid for the whole run.
 */
#include "quantity_names.h"

namespace flight {

namespace {

// The probes of the scenarios under scenarios/, as their `probe` lines
// define them (torques scaled to percent, lamps read as 1 = lit).
constexpr Quantity QUANTITIES[] = {
    // name          unit      meaning                                                          states
    {"tq1", "%", "engine 1 torque, percent of full scale", ""},
    {"tq2", "%", "engine 2 torque, percent of full scale", ""},
    {"target", "%", "target torque of the power mode, as its readout shows it", ""},
    {"hold1", "", "engine 1 torque hold: the hold moves power lever 1 to the target", "off|on"},
    {"hold2", "", "engine 2 torque hold: the hold moves power lever 2 to the target", "off|on"},
    {"prop1", "rpm", "engine 1 propeller speed", ""},
    {"prop2", "rpm", "engine 2 propeller speed", ""},
    {"prop2_shown", "rpm", "engine 2 propeller speed as its needle shows it (runs down under the brake)", ""},
    {"start1", "0.1 %", "engine 1 gas-generator speed; its start is complete above 700", ""},
    {"start2", "0.1 %", "engine 2 gas-generator speed; its start is complete above 700", ""},
    {"ias", "kt", "indicated airspeed", ""},
    {"ias_target", "kt", "airspeed the autopilot holds in IAS", ""},
    {"altitude", "ft", "altitude", ""},
    {"selected", "ft", "altitude selected on the autopilot display", ""},
    {"vs", "ft/min", "vertical speed, climbing above 0", ""},
    {"ias_mode", "", "IAS: climb or descent to the selected altitude at the target airspeed", "off|on"},
    {"altsel_mode", "", "ALTSEL: the selected altitude armed for capture", "off|on"},
    {"alt_mode", "", "ALT: the altitude held", "off|on"},
    {"pwr_mode", "", "power mode of the torque target: take-off, max continuous, climb, cruise", "TO|MCT|CLB|CRZ"},
};

}  // namespace

// A linear search with an exact, case-sensitive compare; "TQ1" finds nothing, and the caller gets
// nullptr.
const Quantity* find_quantity(std::string_view name) {
  for (const auto& quantity : QUANTITIES) {
    if (name == quantity.name) return &quantity;
  }
  return nullptr;
}

std::vector<std::string> quantity_states(const Quantity& quantity) {
  std::vector<std::string> states;
  const std::string_view all = quantity.states;
  // An empty states string gives an empty list and not one empty state.
  if (all.empty()) return states;
  std::size_t from = 0;
  while (true) {
    // "TO|MCT|CLB|CRZ": from 0 the bar is at 2, giving "TO"; from 3 the bar is at 6, giving "MCT";
    // then "CLB"; from 11 there is no bar, so "CRZ" runs to the end. Two bars side by side give an
    // empty state.
    const std::size_t bar = all.find('|', from);
    states.emplace_back(all.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
    if (bar == std::string_view::npos) return states;
    from = bar + 1;
  }
}

}  // namespace flight
