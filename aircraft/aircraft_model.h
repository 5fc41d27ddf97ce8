// A simulated twin-turboprop aircraft for the panel host: a small, deterministic
// first-order model of the engines, propellers, flight path, flaps and the
// host's own autopilot. It answers every host variable the two gauge modules
// read and acts on every key event they send, so the gauges can be flown in a
// closed loop. One step is one panel update, 18 per simulated second.
//
// Usage:
//   panelhost::Panel panel;
//   aircraft::AircraftModel model(aircraft::AircraftModel::in_flight(5000.0, 180.0));
//   model.attach(panel);                 // hooks on_key_event, writes the tokens
//   for (...) { model.step(); panel.update(); }
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "attitude.h"

namespace panelhost {
class Panel;
struct KeyEvent;
}  // namespace panelhost

namespace aircraft {

// Panel updates per simulated second, and the simulated time of one step.
inline constexpr double UPDATES_PER_SECOND = 18.0;
inline constexpr double STEP_SECONDS = 1.0 / UPDATES_PER_SECOND;

// Host variables the model writes (tokens), by the role the gauges give them.
namespace token {
inline constexpr std::uint32_t TORQUE_1 = 0x275;  // fraction of full-scale torque (1.0 = 100 %)
inline constexpr std::uint32_t TORQUE_2 = 0x288;
inline constexpr std::uint32_t AIR_TEMPERATURE = 0x155;  // outside air temperature, deg C
inline constexpr std::uint32_t ALTITUDE_M = 0x49;        // altitude, metres
inline constexpr std::uint32_t ALTITUDE_FT = 0x4A;       // altitude, feet
inline constexpr std::uint32_t STARTER_1 = 0x233;        // 1 while the starter runs, else 0
inline constexpr std::uint32_t STARTER_2 = 0x23D;
inline constexpr std::uint32_t START_VALUE_1 = 0x237;  // gas-generator speed x 10: start complete above 700
inline constexpr std::uint32_t START_VALUE_2 = 0x241;
inline constexpr std::uint32_t PROP_RPM_1 = 0x2BC;  // propeller speed, rpm (1200 = 100 %)
inline constexpr std::uint32_t PROP_RPM_2 = 0x2C4;
inline constexpr std::uint32_t AIRSPEED = 0x3D;       // indicated airspeed, knots
inline constexpr std::uint32_t PROP_LEVER_1 = 0x22F;  // propeller lever, fraction of full travel
inline constexpr std::uint32_t PROP_LEVER_2 = 0x239;
inline constexpr std::uint32_t THROTTLE_1 = 0x22E;  // throttle, fraction of full (negative: reverse)
inline constexpr std::uint32_t THROTTLE_2 = 0x238;
inline constexpr std::uint32_t MIXTURE_1 = 0x230;  // fuel lever, fraction; 0 = fuel cut off
inline constexpr std::uint32_t MIXTURE_2 = 0x23A;
inline constexpr std::uint32_t BUS_VOLTS = 0x2F1;   // main bus, volts: the dials light above 20
inline constexpr std::uint32_t PANEL_LIGHTS = 0xA;  // panel light switch, 0 or 1
inline constexpr std::uint32_t FLAPS = 0x148;       // flaps position, 0 (up) .. 16383 (full)
inline constexpr std::uint32_t LEFT_LEVER = 0x143;  // left quadrant lever, 0 .. 70000
inline constexpr std::uint32_t T_HANDLE_A = 0x82;   // the two quantities the T-handle command sets
inline constexpr std::uint32_t T_HANDLE_B = 0xA5;
inline constexpr std::uint32_t VERTICAL_SPEED = 0x41;  // vertical speed, 1/256 m/s
inline constexpr std::uint32_t AP_MASTER = 0x67;       // autopilot master, 0 or 1
inline constexpr std::uint32_t YAW_DAMPER = 0x72;
inline constexpr std::uint32_t HEADING_HOLD = 0x6A;
inline constexpr std::uint32_t NAV_HOLD = 0x69;
inline constexpr std::uint32_t APPROACH_HOLD = 0x70;
inline constexpr std::uint32_t ALTITUDE_HOLD = 0x6C;
inline constexpr std::uint32_t LOWER_LEFT = 0x71;       // state of the mode panel's lower-left button
inline constexpr std::uint32_t ALTITUDE_TARGET = 0x6D;  // feet
inline constexpr std::uint32_t AIRSPEED_TARGET = 0x74;  // knots
inline constexpr std::uint32_t VS_TARGET = 0x78;        // feet per minute
inline constexpr std::uint32_t HEADING_TARGET = 0x6B;   // degrees 0..359
inline constexpr std::uint32_t COURSE = 0x2D;           // degrees 0..359
}  // namespace token

// Key events the model acts on.
namespace key {
inline constexpr std::uint32_t THROTTLE_1 = 0x1011C;  // value: 16384 = full, negative = reverse
inline constexpr std::uint32_t THROTTLE_2 = 0x1011D;
inline constexpr std::uint32_t PROP_LEVER_1 = 0x10183;  // value: 16380 = full, 0 or less = feather stop
inline constexpr std::uint32_t PROP_LEVER_2 = 0x10184;
inline constexpr std::uint32_t MIXTURE_1 = 0x1017F;  // value: 0 = fuel off, above 0 = fuel on (16384 = full)
inline constexpr std::uint32_t MIXTURE_2 = 0x10180;
inline constexpr std::uint32_t START_1 = 0x1018C;  // one start command: the starter runs a moment
inline constexpr std::uint32_t START_2 = 0x10192;
inline constexpr std::uint32_t FLAPS_UP = 0x100DF;       // one notch up
inline constexpr std::uint32_t FLAPS_DOWN = 0x100DE;     // one notch down
inline constexpr std::uint32_t LEFT_LEVER = 0x100D8;     // moves the left lever to its other end
inline constexpr std::uint32_t T_HANDLE = 0x100ED;       // sets both T-handle quantities to the value
inline constexpr std::uint32_t AP_MASTER = 0x1002C;      // toggles
inline constexpr std::uint32_t YAW_DAMPER = 0x10101;     // toggles
inline constexpr std::uint32_t HEADING_HOLD = 0x10106;   // toggles
inline constexpr std::uint32_t NAV_HOLD = 0x100C1;       // toggles
inline constexpr std::uint32_t APPROACH_HOLD = 0x100BC;  // toggles
inline constexpr std::uint32_t LOWER_LEFT = 0x10112;     // toggles the lower-left state
inline constexpr std::uint32_t ALTITUDE_HOLD = 0x10107;  // toggles
inline constexpr std::uint32_t ALTITUDE_HOLD_OFF = 0x10118;
inline constexpr std::uint32_t ALTITUDE_TARGET = 0x1024C;  // value: feet
inline constexpr std::uint32_t AIRSPEED_TARGET = 0x101F5;  // value: knots
inline constexpr std::uint32_t VS_UP = 0x10166;            // vertical-speed target one step up
inline constexpr std::uint32_t VS_DOWN = 0x10167;          // one step down
inline constexpr std::uint32_t AIRSPEED_UP = 0x10168;      // airspeed target one knot up
inline constexpr std::uint32_t AIRSPEED_DOWN = 0x10169;    // one knot down
inline constexpr std::uint32_t HEADING_RIGHT = 0x10157;    // heading target one degree right
inline constexpr std::uint32_t HEADING_LEFT = 0x10158;
inline constexpr std::uint32_t COURSE_RIGHT = 0x1007F;  // course one degree right
inline constexpr std::uint32_t COURSE_LEFT = 0x1007E;
}  // namespace key

struct EngineState {
  double throttle = 0.0;           // power lever, fraction of full; negative in the reverse range
  double prop_lever = 0.0;         // propeller lever, 0 (feather stop) .. 1 (highest governed speed)
  double mixture = 0.0;            // fuel lever, 0 = cut off; any value above 0 lets fuel flow
  double starter_time_left_s = 0;  // the starter runs while this is above 0
  bool starter = false;            // starter engaged this step
  bool running = false;            // combustion
  double core_pct = 0.0;           // gas-generator speed, percent
  double torque = 0.0;             // shaft torque, fraction of full scale (1.0 = 100 %)
  double prop_rpm = 0.0;           // propeller speed, rpm
};

struct AutopilotSettings {
  bool master = false;
  bool yaw_damper = false;
  bool heading_hold = false;
  bool nav_hold = false;
  bool approach_hold = false;
  bool altitude_hold = false;
  bool lower_left = false;
  double altitude_target_ft = 0.0;
  double vs_target_fpm = 0.0;
  double airspeed_target_kt = 180.0;
  double heading_target_deg = 0.0;
  double course_deg = 0.0;
};

// Everything the model integrates or the panel commands; every field may be set
// by the caller between steps.
struct AircraftState {
  double time_s = 0.0;
  std::uint64_t steps = 0;
  std::array<EngineState, 2> engines{};
  double altitude_ft = 0.0;
  double ias_kt = 0.0;
  double vs_fpm = 0.0;
  double ground_elevation_ft = 0.0;  // the runway
  bool on_ground = true;
  bool parking_brake = true;
  double isa_deviation_c = 0.0;  // outside air temperature above the standard atmosphere
  double flaps = 0.0;            // flap position, fraction of full
  int flaps_notch = 0;           // selected notch, 0 .. FLAP_NOTCHES - 1
  double left_lever = 0.0;       // left lever position, 0 .. 70000
  double left_lever_target = 0.0;
  double t_handle_a = 0.0;  // the two T-handle quantities
  double t_handle_b = 0.0;
  bool battery = true;
  bool panel_lights = false;
  AutopilotSettings autopilot{};
  Attitude attitude{};  // heading and bank, following the flight path
};

// A key event whose role the gauges do not show: recorded once per id.
struct UnhandledEvent {
  std::uint32_t id = 0;
  std::int32_t last_value = 0;
  std::uint64_t count = 0;
};

// Values derived from the state, as the model sees them this step.
double density_ratio(const AircraftState& state);  // air density / sea-level standard
double air_temperature_c(const AircraftState& state);
double true_airspeed_kt(const AircraftState& state);
double bus_volts(const AircraftState& state);
// Full-throttle torque (fraction) at the state's altitude.
double full_throttle_torque(const AircraftState& state);
// The wing's lift coefficient for lift equal to weight at this speed and
// altitude (bounded as the drag polar bounds it).
double lift_coefficient(const AircraftState& state);

class AircraftModel {
 public:
  explicit AircraftModel(const AircraftState& initial = cold_and_dark());
  ~AircraftModel();
  AircraftModel(const AircraftModel&) = delete;
  AircraftModel& operator=(const AircraftModel&) = delete;

  // Presets.
  // On the runway, engines stopped, fuel levers cut off, propellers feathered,
  // parking brake set, battery on, panel lights off, autopilot off.
  static AircraftState cold_and_dark();
  // On the runway, both engines running at ground idle, fuel on, propeller
  // levers full forward, parking brake set.
  static AircraftState engines_running_on_runway();
  // Airborne, wings level and flaps up, both engines running with the
  // throttles trimmed for level flight at this altitude and indicated
  // airspeed, propellers at 100 %, autopilot off, altitude target at the
  // present altitude.
  static AircraftState in_flight(double altitude_ft, double ias_kt);

  // Hooks the panel's on_key_event (calling any previous hook after its own
  // handling) and writes every token. The panel must outlive the attachment:
  // detach() or destroy the model first.
  void attach(panelhost::Panel& panel);
  void detach();

  // Advances 1/18 s and writes every token to the attached panel. Does
  // nothing while switched off.
  void step();

  // Off: step() neither integrates nor writes, key events are not acted on,
  // and tokens keep whatever a script sets. On again: resumes from its state.
  void set_enabled(bool enabled);
  bool enabled() const { return enabled_; }

  const AircraftState& state() const { return state_; }
  AircraftState& state() { return state_; }

  // Acts on one key event as the aircraft (also called by the attached hook).
  void apply_key_event(std::uint32_t id, std::int32_t value);
  const std::vector<UnhandledEvent>& unhandled_events() const { return unhandled_; }

  // Writes every token to the attached panel now.
  void write_tokens() const;
  // The tokens write_tokens() writes: while the model is on, a value set in
  // any of them lasts only until the next step.
  static const std::vector<std::uint32_t>& written_tokens();

  // One CSV row: (name, value) pairs in a fixed order, the state and the
  // derived values.
  std::vector<std::pair<std::string, double>> sample() const;
  // One quantity of that row alone, by its place in the row; the place of a
  // quantity by name (none when the row has no such name).
  double quantity(std::size_t index) const;
  static std::optional<std::size_t> quantity_index(std::string_view name);

 private:
  void integrate_engine(EngineState& engine, double dt) const;
  void integrate_flight(double dt);

  AircraftState state_;
  bool enabled_ = true;
  panelhost::Panel* panel_ = nullptr;
  std::function<void(const panelhost::KeyEvent&)> previous_hook_;
  std::vector<UnhandledEvent> unhandled_;
};

}  // namespace aircraft
