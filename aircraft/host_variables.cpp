// What the aircraft shows the panel and the flight's record: every host
// variable it writes after a step, and the sampled row of quantities (names
// and values) that the flight's CSV and probes read.
#include <string>
#include <tuple>

#include "aircraft_constants.h"
#include "aircraft_model.h"
#include "runtime/panel.h"

namespace aircraft {

// Lists the 37 tokens that write_tokens sets, one for each of its set_var calls, so a token added
// to or removed from one of the two must be changed in the other as well.
const std::vector<std::uint32_t>& AircraftModel::written_tokens() {
  // As write_tokens() writes them, in its order.
  static const std::vector<std::uint32_t> tokens = {
      token::TORQUE_1,       token::TORQUE_2,    token::STARTER_1,       token::STARTER_2,       token::START_VALUE_1,
      token::START_VALUE_2,  token::PROP_RPM_1,  token::PROP_RPM_2,      token::PROP_LEVER_1,    token::PROP_LEVER_2,
      token::THROTTLE_1,     token::THROTTLE_2,  token::MIXTURE_1,       token::MIXTURE_2,       token::AIR_TEMPERATURE,
      token::ALTITUDE_M,     token::ALTITUDE_FT, token::AIRSPEED,        token::VERTICAL_SPEED,  token::BUS_VOLTS,
      token::PANEL_LIGHTS,   token::FLAPS,       token::LEFT_LEVER,      token::T_HANDLE_A,      token::T_HANDLE_B,
      token::AP_MASTER,      token::YAW_DAMPER,  token::HEADING_HOLD,    token::NAV_HOLD,        token::APPROACH_HOLD,
      token::ALTITUDE_HOLD,  token::LOWER_LEFT,  token::ALTITUDE_TARGET, token::AIRSPEED_TARGET, token::VS_TARGET,
      token::HEADING_TARGET, token::COURSE};
  // The function-local static is built on the first call and shared by every later call, so the
  // returned reference stays valid for the life of the program.
  return tokens;
}

// Writes the state after a step to the panel's variables, converting each value into the units its
// token expects, with booleans sent as 1.0 or 0.0.
void AircraftModel::write_tokens() const {
  // With no panel attached or the model disabled, it returns before any set_var call, so nothing
  // is written.
  if (panel_ == nullptr || !enabled_) return;
  panelhost::Panel& p = *panel_;
  const AircraftState& s = state_;
  const AutopilotSettings& ap = s.autopilot;
  // Booleans go to the panel as numbers: true is 1.0 and false is 0.0.
  auto flag = [](bool b) { return b ? 1.0 : 0.0; };
  const EngineState& e1 = s.engines[0];
  const EngineState& e2 = s.engines[1];

  p.set_var(token::TORQUE_1, e1.torque);
  p.set_var(token::TORQUE_2, e2.torque);
  p.set_var(token::STARTER_1, flag(e1.starter));
  p.set_var(token::STARTER_2, flag(e2.starter));
  // The start value is not stored in the state; it is the engine's core percentage scaled by
  // START_VALUE_PER_CORE_PCT.
  p.set_var(token::START_VALUE_1, e1.core_pct * START_VALUE_PER_CORE_PCT);
  p.set_var(token::START_VALUE_2, e2.core_pct * START_VALUE_PER_CORE_PCT);
  p.set_var(token::PROP_RPM_1, e1.prop_rpm);
  p.set_var(token::PROP_RPM_2, e2.prop_rpm);
  p.set_var(token::PROP_LEVER_1, e1.prop_lever);
  p.set_var(token::PROP_LEVER_2, e2.prop_lever);
  p.set_var(token::THROTTLE_1, e1.throttle);
  p.set_var(token::THROTTLE_2, e2.throttle);
  p.set_var(token::MIXTURE_1, e1.mixture);
  p.set_var(token::MIXTURE_2, e2.mixture);

  p.set_var(token::AIR_TEMPERATURE, air_temperature_c(s));
  // The state holds altitude only in feet, so the metre token is derived by dividing by
  // FEET_PER_METRE.
  p.set_var(token::ALTITUDE_M, s.altitude_ft / FEET_PER_METRE);
  p.set_var(token::ALTITUDE_FT, s.altitude_ft);
  p.set_var(token::AIRSPEED, s.ias_kt);
  // Vertical speed is converted in two steps: from feet per minute to metres per second, then into
  // the token's own units.
  p.set_var(token::VERTICAL_SPEED, s.vs_fpm * MS_PER_FPM * VS_TOKEN_UNITS_PER_MS);

  p.set_var(token::BUS_VOLTS, bus_volts(s));
  p.set_var(token::PANEL_LIGHTS, flag(s.panel_lights));
  p.set_var(token::FLAPS, s.flaps * FLAP_TOKEN_FULL);
  p.set_var(token::LEFT_LEVER, s.left_lever);
  p.set_var(token::T_HANDLE_A, s.t_handle_a);
  p.set_var(token::T_HANDLE_B, s.t_handle_b);

  p.set_var(token::AP_MASTER, flag(ap.master));
  p.set_var(token::YAW_DAMPER, flag(ap.yaw_damper));
  p.set_var(token::HEADING_HOLD, flag(ap.heading_hold));
  p.set_var(token::NAV_HOLD, flag(ap.nav_hold));
  p.set_var(token::APPROACH_HOLD, flag(ap.approach_hold));
  p.set_var(token::ALTITUDE_HOLD, flag(ap.altitude_hold));
  p.set_var(token::LOWER_LEFT, flag(ap.lower_left));
  p.set_var(token::ALTITUDE_TARGET, ap.altitude_target_ft);
  p.set_var(token::AIRSPEED_TARGET, ap.airspeed_target_kt);
  p.set_var(token::VS_TARGET, ap.vs_target_fpm);
  p.set_var(token::HEADING_TARGET, ap.heading_target_deg);
  p.set_var(token::COURSE, ap.course_deg);
}

namespace {

// The sampled row's lambdas below use this free function, because non-capturing lambdas cannot
// reach the local lambda in write_tokens.
double flag(bool b) { return b ? 1.0 : 0.0; }

// A quantity of the sampled row: its name and how it is read from the state
// (`engine` for the engines' quantities).
struct Quantity {
  // The column name that sample() pairs with the value and that quantity_index() searches for.
  std::string name;
  // A plain function pointer works here because every lambda in the table captures nothing; any
  // state a reader needs must come through its arguments.
  double (*read)(const AircraftState& s, std::size_t engine);
  // The index into state.engines that is passed to read. It is set for engine rows and left at 0,
  // and ignored, for all other rows.
  std::size_t engine = 0;
};

// The row's quantities in their order.
const std::vector<Quantity>& quantities() {
  // Built once by an immediately invoked lambda. The order is fixed from then on, so an index from
  // quantity_index stays valid.
  static const std::vector<Quantity> table = [] {
    using S = const AircraftState&;
    std::vector<Quantity> q = {
        {"time_s", [](S s, std::size_t) { return s.time_s; }},
        {"altitude_ft", [](S s, std::size_t) { return s.altitude_ft; }},
        {"ias_kt", [](S s, std::size_t) { return s.ias_kt; }},
        {"tas_kt", [](S s, std::size_t) { return true_airspeed_kt(s); }},
        {"vs_fpm", [](S s, std::size_t) { return s.vs_fpm; }},
        {"on_ground", [](S s, std::size_t) { return flag(s.on_ground); }},
        {"parking_brake", [](S s, std::size_t) { return flag(s.parking_brake); }},
        {"air_temperature_c", [](S s, std::size_t) { return air_temperature_c(s); }},
        {"density_ratio", [](S s, std::size_t) { return density_ratio(s); }},
        {"flaps", [](S s, std::size_t) { return s.flaps; }},
        {"flaps_notch", [](S s, std::size_t) { return static_cast<double>(s.flaps_notch); }},
        {"left_lever", [](S s, std::size_t) { return s.left_lever; }},
        {"t_handle_a", [](S s, std::size_t) { return s.t_handle_a; }},
        {"t_handle_b", [](S s, std::size_t) { return s.t_handle_b; }},
        {"bus_volts", [](S s, std::size_t) { return bus_volts(s); }},
        {"panel_lights", [](S s, std::size_t) { return flag(s.panel_lights); }},
    };
    // One block of eight rows is added for each element of the engines array, so the row has 28
    // entries plus 8 per engine.
    for (std::size_t i = 0; i < std::tuple_size_v<decltype(AircraftState::engines)>; ++i) {
      // Engines are numbered from 1 in the names, so index 0 gives the prefix "engine1.".
      const std::string prefix = "engine" + std::to_string(i + 1) + ".";
      // The lambda cannot capture i, so i is stored in the Quantity's engine field, and sample()
      // and quantity() pass it back as e.
      q.push_back({prefix + "throttle", [](S s, std::size_t e) { return s.engines[e].throttle; }, i});
      q.push_back({prefix + "prop_lever", [](S s, std::size_t e) { return s.engines[e].prop_lever; }, i});
      q.push_back({prefix + "mixture", [](S s, std::size_t e) { return s.engines[e].mixture; }, i});
      q.push_back({prefix + "starter", [](S s, std::size_t e) { return flag(s.engines[e].starter); }, i});
      q.push_back({prefix + "running", [](S s, std::size_t e) { return flag(s.engines[e].running); }, i});
      q.push_back({prefix + "core_pct", [](S s, std::size_t e) { return s.engines[e].core_pct; }, i});
      q.push_back({prefix + "torque", [](S s, std::size_t e) { return s.engines[e].torque; }, i});
      q.push_back({prefix + "prop_rpm", [](S s, std::size_t e) { return s.engines[e].prop_rpm; }, i});
    }
    const std::vector<Quantity> autopilot = {
        {"ap.master", [](S s, std::size_t) { return flag(s.autopilot.master); }},
        {"ap.yaw_damper", [](S s, std::size_t) { return flag(s.autopilot.yaw_damper); }},
        {"ap.heading_hold", [](S s, std::size_t) { return flag(s.autopilot.heading_hold); }},
        {"ap.nav_hold", [](S s, std::size_t) { return flag(s.autopilot.nav_hold); }},
        {"ap.approach_hold", [](S s, std::size_t) { return flag(s.autopilot.approach_hold); }},
        {"ap.altitude_hold", [](S s, std::size_t) { return flag(s.autopilot.altitude_hold); }},
        {"ap.lower_left", [](S s, std::size_t) { return flag(s.autopilot.lower_left); }},
        {"ap.altitude_target_ft", [](S s, std::size_t) { return s.autopilot.altitude_target_ft; }},
        {"ap.vs_target_fpm", [](S s, std::size_t) { return s.autopilot.vs_target_fpm; }},
        {"ap.airspeed_target_kt", [](S s, std::size_t) { return s.autopilot.airspeed_target_kt; }},
        {"ap.heading_target_deg", [](S s, std::size_t) { return s.autopilot.heading_target_deg; }},
        {"ap.course_deg", [](S s, std::size_t) { return s.autopilot.course_deg; }},
    };
    // The autopilot columns come after all engine columns, so their indices shift whenever the
    // engine count changes.
    q.insert(q.end(), autopilot.begin(), autopilot.end());
    return q;
  }();
  return table;
}

}  // namespace

// Reads every quantity from the current state into (name, value) pairs, in table order, so each
// row's columns line up with the quantity indices.
std::vector<std::pair<std::string, double>> AircraftModel::sample() const {
  std::vector<std::pair<std::string, double>> row;
  // The row is reserved to the table size so that filling it needs no reallocation.
  row.reserve(quantities().size());
  for (const Quantity& q : quantities()) row.emplace_back(q.name, q.read(state_, q.engine));
  return row;
}

double AircraftModel::quantity(std::size_t index) const {
  // at() throws std::out_of_range for an index at or past the table's size, instead of reading out
  // of bounds.
  const Quantity& q = quantities().at(index);
  return q.read(state_, q.engine);
}

// Looks for the first row whose name matches exactly, by a linear scan over the table. An unknown
// name gives nullopt. Callers can look a name up once and then call quantity(index) each step.
std::optional<std::size_t> AircraftModel::quantity_index(std::string_view name) {
  const std::vector<Quantity>& table = quantities();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].name == name) return i;
  }
  return std::nullopt;
}

}  // namespace aircraft
