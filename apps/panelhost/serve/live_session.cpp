/*
 * Holds the live panel's whole state behind one mutex: the scene with its gauges, the aircraft
 * model attached to its panel, the pause and speed settings, the log of inputs, a scenario being
 * flown, and tallies of key events. The server's clock calls tick() and then draw(), while request
 * handlers call mouse, set_variable, set_switch and the others; these check their arguments before
 * taking the lock, and each input they apply is kept in actions_ as a scenario line stamped with
 * its update. stop_recording() turns that log into a replayable script. state_json() and
 * elements_json() take snapshots under the same lock.
 */
#include "live_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "event_names.h"
#include "runtime/input_file.h"
#include "runtime/meanings.h"
#include "runtime/values.h"
#include "scenario_words.h"

namespace panelhost::serve {

namespace {

using nlohmann::json;

// Event kinds listed in the state, newest change first.
constexpr std::size_t MAX_LISTED_KINDS = 1000;

// Upper-case hex with a 0x prefix: 629 gives "0x275", the same form the variable table, the events
// and the recorded script all use.
std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// Shortest text that reads back as the same double.
std::string exact(double value) {
  // Large enough for 17 significant digits in %g form, with sign, point and exponent.
  char text[40];
  // Tries 6 significant digits first, then more, and keeps the first text that strtod reads back
  // as the same value. 0.1 stops at "0.1"; 1.0/3 needs 17 digits. A NaN never compares equal, so
  // it runs to 17 digits and keeps that text.
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

// JSON has no NaN or infinity: those travel as null.
json number(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

}  // namespace

// Built on the first call and shared from then on. Its bounds are what set_variable accepts, and
// state_json lists each entry with its current value.
const std::vector<VariableInfo>& inspected_variables() {
  namespace t = aircraft::token;
  static const std::vector<VariableInfo> table = {
      {t::TORQUE_1, "torque 1 (fraction)", 0.0, 2.0},
      {t::TORQUE_2, "torque 2 (fraction)", 0.0, 2.0},
      {t::PROP_RPM_1, "propeller 1 (rpm)", 0.0, 2000.0},
      {t::PROP_RPM_2, "propeller 2 (rpm)", 0.0, 2000.0},
      {t::START_VALUE_1, "gas generator 1 (x10 %)", 0.0, 1200.0},
      {t::START_VALUE_2, "gas generator 2 (x10 %)", 0.0, 1200.0},
      {t::STARTER_1, "starter 1 (0/1)", 0.0, 1.0},
      {t::STARTER_2, "starter 2 (0/1)", 0.0, 1.0},
      {t::THROTTLE_1, "throttle 1 (fraction)", -1.0, 1.0},
      {t::THROTTLE_2, "throttle 2 (fraction)", -1.0, 1.0},
      {t::PROP_LEVER_1, "propeller lever 1 (fraction)", 0.0, 1.0},
      {t::PROP_LEVER_2, "propeller lever 2 (fraction)", 0.0, 1.0},
      {t::MIXTURE_1, "fuel lever 1 (fraction)", 0.0, 1.0},
      {t::MIXTURE_2, "fuel lever 2 (fraction)", 0.0, 1.0},
      {t::AIRSPEED, "airspeed (kt)", 0.0, 500.0},
      {t::ALTITUDE_FT, "altitude (ft)", -2000.0, 60000.0},
      {t::ALTITUDE_M, "altitude (m)", -600.0, 18000.0},
      {t::VERTICAL_SPEED, "vertical speed (1/256 m/s)", -20000.0, 20000.0},
      {t::AIR_TEMPERATURE, "outside air (deg C)", -90.0, 60.0},
      {t::BUS_VOLTS, "main bus (V)", 0.0, 40.0},
      {t::PANEL_LIGHTS, "panel lights (0/1)", 0.0, 1.0},
      {t::FLAPS, "flaps (0..16383)", 0.0, 16383.0},
      {t::LEFT_LEVER, "left lever (0..70000)", 0.0, 70000.0},
      {t::T_HANDLE_A, "T-handle A", -100000.0, 100000.0},
      {t::T_HANDLE_B, "T-handle B", -100000.0, 100000.0},
      {t::AP_MASTER, "AP master (0/1)", 0.0, 1.0},
      {t::YAW_DAMPER, "yaw damper (0/1)", 0.0, 1.0},
      {t::HEADING_HOLD, "heading hold (0/1)", 0.0, 1.0},
      {t::NAV_HOLD, "nav hold (0/1)", 0.0, 1.0},
      {t::APPROACH_HOLD, "approach hold (0/1)", 0.0, 1.0},
      {t::ALTITUDE_HOLD, "altitude hold (0/1)", 0.0, 1.0},
      {t::LOWER_LEFT, "lower-left button (0/1)", 0.0, 1.0},
      {t::ALTITUDE_TARGET, "altitude target (ft)", 0.0, 99999.0},
      {t::AIRSPEED_TARGET, "airspeed target (kt)", 0.0, 500.0},
      {t::VS_TARGET, "vertical speed target (ft/min)", -9999.0, 9999.0},
      {t::HEADING_TARGET, "heading target (deg)", 0.0, 359.0},
      {t::COURSE, "course (deg)", 0.0, 359.0},
  };
  return table;
}

// Linear search of the table; the pointer stays valid for the program's life. nullptr answers
// "unknown token" in set_variable.
const VariableInfo* find_variable(std::uint32_t token) {
  for (const VariableInfo& info : inspected_variables()) {
    if (info.token == token) return &info;
  }
  return nullptr;
}

LiveSession::LiveSession(const SessionOptions& options) : options_(options) {
  // The default folders are used only when no gauge folders were given and some defaults exist;
  // otherwise the folders come from the panel configuration together with any that were given.
  scene_ = std::make_unique<PanelScene>(options.panel_cfg,
                                        options.gauge_folders.empty() && !options.default_folders.empty()
                                            ? options.default_folders
                                            : panel_gauge_folders(options.panel_cfg, options.gauge_folders));
  // The start picked here is also the one stop_recording writes as the script's "aircraft" line,
  // so a replay begins from the same state.
  aircraft::AircraftState state;
  switch (options.aircraft.kind) {
    case AircraftStart::COLD:
      state = aircraft::AircraftModel::cold_and_dark();
      break;
    case AircraftStart::RUNNING:
      state = aircraft::AircraftModel::engines_running_on_runway();
      break;
    case AircraftStart::FLIGHT:
      state = aircraft::AircraftModel::in_flight(options.aircraft.altitude_ft, options.aircraft.ias_kt);
      break;
  }
  model_ = std::make_unique<aircraft::AircraftModel>(state);
  model_->attach(scene_->panel());
  // The panel keeps only its last few thousand key events; a recording takes
  // every event sent since its mark as it comes, however many that is.
  Panel& panel = scene_->panel();
  // Chains onto whatever handler the panel already had, calling it first. Events are copied for
  // the recording only while a mark is set, and every event feeds the per-id tallies and the press
  // view.
  panel.on_key_event = [this, previous = panel.on_key_event](const KeyEvent& event) {
    if (previous) previous(event);
    if (record_from_) note_recorded_event(event);
    note_event_kind(event);
  };
  width_ = scene_->width();
  height_ = scene_->height();
}

// Unhooks the model from the panel before the members that own both are destroyed.
LiveSession::~LiveSession() { model_->detach(); }

// As the scenario runner does it: the model, then the gauges.
void LiveSession::one_update() {
  // Once an update has failed, the session never updates again; the message stays in state_json as
  // "stopped".
  if (stopped_) return;
  try {
    player_run();
    // update_ids_ collects the ids sent during this update alone; the next press copies them as
    // background events.
    update_ids_.clear();
    model_->step();
    scene_->update(1);
  } catch (const HostError& error) {
    stopped_ = escaped(error.message());  // one printable line, valid in JSON
    paused_ = true;
    std::fprintf(stderr, "panelhost: the panel stopped updating: %s\n", stopped_->c_str());
  }
}

// The gauges answer an input given while paused without the aircraft moving. The model is toggled
// on (which writes its tokens) and off, and each toggle is noted, so a replay follows the same
// sequence.
void LiveSession::frozen_update() {
  if (stopped_) return;
  const bool on = model_->enabled();
  if (on) {
    model_->set_enabled(true);  // writes the tokens: what the input did to the aircraft
    note("aircraft on");
    model_->set_enabled(false);
    note("aircraft off");
  }
  // Only the ids sent by this gauge-only update go to the next press as background.
  update_ids_.clear();
  try {
    scene_->update(1);
  } catch (const HostError& error) {
    stopped_ = escaped(error.message());
    std::fprintf(stderr, "panelhost: the panel stopped updating: %s\n", stopped_->c_str());
  }
  // The model is turned back on only if it was on before, and that is noted too, so the log
  // matches the state it leaves.
  if (on) {
    model_->set_enabled(true);
    note("aircraft on");
  }
}

// Called once per clock tick. Returns the number of full updates run: 0 while paused, otherwise
// speed_ (speed 4 gives four updates a tick).
int LiveSession::tick() {
  std::lock_guard lock(mutex_);
  // While paused, an input that arrived since the last tick gets one gauge-only update, and only
  // one, however many inputs came in.
  if (paused_) {
    if (input_pending_) frozen_update();
    input_pending_ = false;
    return 0;
  }
  // The full updates that follow also carry any pending input, so the flag is cleared.
  input_pending_ = false;
  for (int i = 0; i < speed_; ++i) one_update();
  return speed_;
}

void LiveSession::set_paused(bool paused) {
  std::lock_guard lock(mutex_);
  paused_ = paused;
  input_pending_ = false;
}

// One full update (player, model, gauges) even though paused; it does nothing while running, where
// tick() already steps.
void LiveSession::step() {
  std::lock_guard lock(mutex_);
  if (paused_) one_update();
  input_pending_ = false;
}

// Checked here as well as by the route, so a caller that skips the route cannot set another speed.
std::optional<InputError> LiveSession::set_speed(int speed) {
  if (speed != 1 && speed != 2 && speed != 4 && speed != 8 && speed != 16) {
    return InputError{"speed must be 1, 2, 4, 8 or 16"};
  }
  std::lock_guard lock(mutex_);
  speed_ = speed;
  return std::nullopt;
}

// Appends one scenario line stamped with the current update. Once max_actions is reached the log
// stops for good: log_full_at_ keeps the update, any recording is dropped, and start or stop
// recording are refused from then on, since a script with missing inputs could not replay.
void LiveSession::note(std::string line) {
  if (log_full_at_) return;
  if (actions_.size() >= options_.max_actions) {
    log_full_at_ = scene_->panel().update_count();
    record_from_.reset();
    return;
  }
  actions_.push_back({scene_->panel().update_count(), std::move(line)});
}

std::optional<InputError> LiveSession::log_full() const {
  if (!log_full_at_) return std::nullopt;
  return InputError{"the session's log of inputs is full (" + std::to_string(options_.max_actions) +
                    " inputs; it stopped at update " + std::to_string(*log_full_at_) +
                    "): a recording could not replay, so recording has stopped; start panelhost serve again to record"};
}

// A release carries no point, so its x and y are not checked. A down or move must fall inside 0 <=
// x < width and 0 <= y < height.
std::optional<InputError> LiveSession::mouse(MouseAction action, double x, double y) {
  if (action != MouseAction::UP) {
    if (!std::isfinite(x) || !std::isfinite(y)) return InputError{"x and y must be finite numbers"};
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
      return InputError{"point " + exact(x) + "," + exact(y) + " is outside the panel (" + std::to_string(width_) +
                        " x " + std::to_string(height_) + ")"};
    }
  }
  // Whole pixels, both for the scene and for the logged text: 12.7,3.2 becomes 12,3.
  const double px = std::floor(x), py = std::floor(y);
  std::lock_guard lock(mutex_);
  // Only a press counts as a person taking over; moves and releases only continue what a press
  // began.
  if (action == MouseAction::DOWN) person_input();
  mouse_locked(action, px, py);
  return std::nullopt;
}

// Stops crediting events to the last press, hands a flying scenario over to the person ("taken
// over"), and while paused asks the next tick for a gauge-only update.
void LiveSession::person_input() {
  if (press_view_) press_view_->open = false;
  if (player_ && player_->status == "flying") player_->status = "taken over";
  if (paused_) input_pending_ = true;
}

// Shared by the mouse route and by the scenario player's press, move and release; the caller holds
// the mutex.
void LiveSession::mouse_locked(MouseAction action, double px, double py) {
  const std::string point = exact(px) + "," + exact(py);
  // Raises in_input_ for the length of the call and lowers it on any way out, so note_event_kind
  // can tell the events this input sends directly from those sent by later updates.
  struct InInput {
    bool& flag;
    explicit InInput(bool& f) : flag(f) { flag = true; }
    ~InInput() { flag = false; }
  } in_input(in_input_);
  if (paused_) input_pending_ = true;
  switch (action) {
    case MouseAction::DOWN: {
      // A new press while another is held is written as a release first, so the script's presses
      // and releases stay paired.
      if (pressed_) note("release");
      if (press_view_) press_view_->open = false;
      PressView view;
      view.update = scene_->panel().update_count();
      view.point = point;
      const SceneGauge* gauge = scene_->gauge_at(px, py);
      view.gauge = gauge != nullptr ? gauge->name : "";
      // The ids sent by the last update go in with a count of 0 and marked background; they are
      // listed only if they come again while this press is open.
      for (std::uint32_t id : update_ids_) view.kinds.push_back({id, 0, 0, false, true});
      press_view_ = std::move(view);
      SceneHit hit = scene_->mouse_down(px, py);
      pressed_ = hit.taken;
      press_view_->taken = hit.taken;
      // A press nothing takes does nothing; the script leaves it out.
      if (hit.taken) note("press " + point);
      break;
    }
    case MouseAction::MOVE:
      // A move with nothing held changes nothing and is not logged.
      if (!pressed_) break;
      scene_->mouse_move(px, py);
      note("move " + point);
      break;
    // The scene always hears the release, but the log gets one only for a press something took.
    case MouseAction::UP:
      scene_->mouse_up();
      if (pressed_) note("release");
      pressed_ = false;
      break;
  }
}

// Every check comes before the lock, and a failing one changes nothing.
std::optional<InputError> LiveSession::set_variable(std::uint32_t token, double value) {
  const VariableInfo* info = find_variable(token);
  if (info == nullptr) return InputError{"unknown token " + hex(token)};
  if (!std::isfinite(value)) return InputError{"the value must be a finite number"};
  if (value < info->minimum || value > info->maximum) {
    return InputError{std::string(info->name) + " (" + hex(token) + ") takes " + exact(info->minimum) + " to " +
                      exact(info->maximum) + ", not " + exact(value)};
  }
  // What is accepted must replay: the scenario reader's own reading of the
  // text the recording writes.
  const std::string text = exact(value);
  // The value must read back as itself through the scenario reader's own parse_number; a text the
  // reader rejects counts as not reading back.
  bool reads_back = false;
  try {
    reads_back = parse_number(text, "value") == value;
  } catch (const HostError&) {
  }
  if (!reads_back) return InputError{"the value " + text + " is too small for a scenario to read back; use 0"};
  std::lock_guard lock(mutex_);
  person_input();
  scene_->panel().set_var(token, value);
  note("set " + hex(token) + " " + text);
  return std::nullopt;
}

void LiveSession::set_switch(Switch which, bool on) {
  std::lock_guard lock(mutex_);
  person_input();
  switch_locked(which, on);
}

// The caller holds the mutex; the scenario player calls this directly. Each switch writes its own
// script line.
void LiveSession::switch_locked(Switch which, bool on) {
  if (paused_) input_pending_ = true;
  const char* word = on ? "on" : "off";
  switch (which) {
    case Switch::MODEL:
      model_->set_enabled(on);
      note(std::string("aircraft ") + word);
      break;
    case Switch::BRAKE:
      model_->state().parking_brake = on;
      note(std::string("aircraft brake ") + word);
      break;
    case Switch::LIGHTS:
      model_->state().panel_lights = on;
      note(std::string("aircraft lights ") + word);
      break;
  }
}

void LiveSession::set_light(AmbientLight light) {
  std::lock_guard lock(mutex_);
  scene_->set_light(light);
  signatures_.clear();  // every gauge drawn again in the new light
  note("light " + std::string(light_meaning(light).name));
}

void LiveSession::set_failed(std::uint32_t key, bool failed) {
  std::lock_guard lock(mutex_);
  scene_->panel().set_failed(key, failed);
  note((failed ? "fail " : "repair ") + hex(key));
}

// Sets the mark: the log's current length and update. A second start moves the mark and drops what
// was tallied since the earlier one.
std::optional<InputError> LiveSession::start_recording() {
  std::lock_guard lock(mutex_);
  if (auto full = log_full()) return full;
  // Only the index is kept; the actions themselves stay in the one log, which stop_recording
  // replays from its start.
  record_from_ = actions_.size();
  record_update_ = scene_->panel().update_count();
  record_order_.clear();
  record_last_.clear();
  return std::nullopt;
}

// Keeps the last value of each id sent since the mark, with the ids in the order first sent.
void LiveSession::note_recorded_event(const KeyEvent& event) {
  const auto [at, first] = record_last_.try_emplace(event.id, event.value);
  if (first) {
    // Past MAX_RECORDED_KINDS distinct ids, a new id is removed again and ignored; ids already
    // held keep updating.
    if (record_last_.size() > MAX_RECORDED_KINDS) {
      record_last_.erase(at);
      return;
    }
    record_order_.push_back(event.id);
  }
  at->second = event.value;
}

// Tallies each event by id: count, last value and update, and an order number that rises each time
// the value changes, so state_json can list the most recently changed first.
void LiveSession::note_event_kind(const KeyEvent& event) {
  auto at = kinds_.find(event.id);
  if (at == kinds_.end()) {
    if (kinds_.size() >= MAX_EVENT_KINDS) {
      ++kinds_dropped_;
    } else {
      at = kinds_.emplace(event.id, EventKind{}).first;
      at->second.last = event.value;
      at->second.changed_update = event.update;
      at->second.changed_order = ++kind_changes_;
    }
  }
  if (at != kinds_.end()) {
    EventKind& kind = at->second;
    // A new entry was stamped above with count 0, so its first event does not bump the order a
    // second time.
    if (kind.count > 0 && kind.last != event.value) {
      kind.changed_update = event.update;
      kind.changed_order = ++kind_changes_;
    }
    ++kind.count;
    kind.last = event.value;
    kind.last_update = event.update;
  }
  // Only events from updates, not from an input itself, at most 256 distinct ids, become the next
  // press's background.
  if (!in_input_ && update_ids_.size() < 256 &&
      std::find(update_ids_.begin(), update_ids_.end(), event.id) == update_ids_.end()) {
    update_ids_.push_back(event.id);
  }
  // While the last press is open, its events are counted and at most MAX_PRESS_KINDS ids are kept;
  // an id once sent directly by an input stays marked from_input.
  if (press_view_ && press_view_->open) {
    ++press_view_->total;
    auto kind = std::find_if(press_view_->kinds.begin(), press_view_->kinds.end(),
                             [&](const PressKind& k) { return k.id == event.id; });
    if (kind == press_view_->kinds.end() && press_view_->kinds.size() < MAX_PRESS_KINDS) {
      press_view_->kinds.push_back({event.id, 0, 0, false, false});
      kind = press_view_->kinds.end() - 1;
    }
    if (kind != press_view_->kinds.end()) {
      ++kind->count;
      kind->last = event.value;
      kind->from_input = kind->from_input || in_input_;
    }
  }
  // For expect-event, each id keeps up to 64 distinct values sent since the scenario's last mark.
  if (player_ && player_->status == "flying") {
    auto& values = player_->since_mark[event.id];
    if (values.size() < 64 && std::find(values.begin(), values.end(), event.value) == values.end()) {
      values.push_back(event.value);
    }
  }
}

// Writes the whole log as a script: the panel and start, then every action with "run N" lines
// filling the gaps between their updates. The mark goes where the recording began, or at the end
// if none was started.
std::optional<InputError> LiveSession::stop_recording(std::string& text) {
  std::lock_guard lock(mutex_);
  if (auto full = log_full()) return full;
  const std::uint64_t now = scene_->panel().update_count();
  // With no mark, from equals the log's length and the mark lands at the current update, after
  // every action.
  const std::size_t from = record_from_.value_or(actions_.size());
  const std::uint64_t mark_update = record_from_ ? record_update_ : now;
  record_from_.reset();

  text.clear();
  text += "# Recorded in the live panel (panelhost serve): what was done by hand, update by update.\n";
  text += "# Everything before the mark brings the panel to where the recording began.\n";
  text += "panel " + options_.panel_name + "\n";
  switch (options_.aircraft.kind) {
    case AircraftStart::COLD:
      text += "aircraft cold\n";
      break;
    case AircraftStart::RUNNING:
      text += "aircraft running\n";
      break;
    case AircraftStart::FLIGHT:
      text += "aircraft flight " + exact(options_.aircraft.altitude_ft) + " " + exact(options_.aircraft.ias_kt) + "\n";
      break;
  }
  // at is the update the script has reached. run_to writes only forward gaps: actions at updates
  // 10 and 40 with the mark at 30 and from 1 give "run 10", the action, "run 20", "mark", "run
  // 10", the action, then one run up to now.
  std::uint64_t at = 0;
  auto run_to = [&](std::uint64_t update) {
    if (update > at) text += "run " + std::to_string(update - at) + "\n";
    at = update;
  };
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    if (i == from) {
      run_to(mark_update);
      text += "mark\n";
    }
    run_to(actions_[i].update);
    text += actions_[i].line + "\n";
  }
  // The mark was set after the last logged action, so it goes after all of them.
  if (from >= actions_.size()) {
    run_to(mark_update);
    text += "mark\n";
  }
  run_to(now);
  // The last value of each key event sent since the mark, in the order first sent.
  if (!record_order_.empty()) text += "# The key events sent since the mark, each with its last value.\n";
  for (std::uint32_t id : record_order_) {
    text += "expect-event " + hex(id) + " " + std::to_string(record_last_[id]) + "   # " + flight::key_event_name(id) +
            "\n";
  }
  record_order_.clear();
  record_last_.clear();
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// A scenario flown live

namespace {

// The words of a scenario line: blanks separate them, double quotes hold
// blanks, '#' outside quotes starts a comment.
std::vector<std::string> scenario_words(const std::string& line) {
  // Example: press "a b" # c gives the words press and a b. "" gives an empty word, because any is
  // set by the quote even though no character was added.
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && c == '#') {
      break;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

// Counted before the lock is taken; a longer text is refused whole.
constexpr std::size_t MAX_SCENARIO_LINES = 200000;

}  // namespace

// Splits the text into lines, checks it, then replaces any scenario being flown. A trailing
// newline adds no empty last line, since the loop ends when start reaches the end.
std::optional<InputError> LiveSession::load_scenario(const std::string& text) {
  Player player;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    player.lines.push_back(text.substr(start, end - start));
    if (player.lines.size() > MAX_SCENARIO_LINES) {
      return InputError{"a scenario holds at most " + std::to_string(MAX_SCENARIO_LINES) + " lines"};
    }
    start = end + 1;
  }
  // A text of blank or comment lines alone is refused before anything changes.
  bool any = false;
  for (const std::string& line : player.lines) any = any || !scenario_words(line).empty();
  if (!any) return InputError{"the scenario holds no command"};
  // Only now is the panel touched: any flying scenario is taken over, and a held press is released
  // and logged so the new scenario starts with the mouse up.
  std::lock_guard lock(mutex_);
  person_input();
  if (pressed_) {
    scene_->mouse_up();
    note("release");
    pressed_ = false;
  }
  player_ = std::move(player);
  return std::nullopt;
}

// next has already been moved past the failing line, so it is that line's 1-based position in the
// current list, which unfolded lines lengthen.
std::string LiveSession::player_fail(const std::string& message) {
  return "line " + std::to_string(player_->next) + ": " + message;
}

// Called at the start of each full update. Runs lines until one takes an update ("run") or the
// list ends. "run 3" takes this update, and run_left of 2 takes the next two, so lines resume on
// the fourth.
void LiveSession::player_run() {
  if (!player_ || player_->status != "flying") return;
  if (player_->run_left > 0) {
    --player_->run_left;
    return;
  }
  while (player_->next < player_->lines.size()) {
    const std::string line = player_->lines[player_->next++];
    bool goes_on = true;
    try {
      goes_on = player_line(line);
    } catch (const std::exception& error) {
      // A thrown error stops the flight ("stopped"), while an expectation that does not hold only
      // adds a failure and goes on.
      player_->failures.push_back(player_fail(error.what()));
      player_->status = "stopped";
      return;
    }
    if (!goes_on) return;
  }
  player_->status = "done";
}

// One line; false when it is a run that takes this update.
bool LiveSession::player_line(const std::string& line) {
  using flight::ScenarioError;
  // Each command checks its word count and throws ScenarioError on a wrong shape, which player_run
  // turns into a stop.
  const std::vector<std::string> w = scenario_words(line);
  if (w.empty()) return true;
  const std::string& command = w[0];
  // Only X,Y in panel pixels; a colon is refused. Out-of-panel points throw, and the result is
  // floored like the mouse route's.
  auto point = [&](const std::string& word) {
    if (word.find(',') == std::string::npos || word.find(':') != std::string::npos) {
      throw ScenarioError("the live panel takes points as X,Y in panel pixels, not '" + word + "'");
    }
    auto [x, y] = flight::coordinates(word, word);
    if (x < 0 || y < 0 || x >= width_ || y >= height_) throw ScenarioError("'" + word + "' is outside the panel");
    return std::pair<double, double>{std::floor(x), std::floor(y)};
  };
  // Commands that take updates are unfolded into lines run one by one.
  auto insert = [&](std::vector<std::string> lines) {
    // Inserted at next, so the unfolded lines run before the rest of the scenario.
    player_->lines.insert(player_->lines.begin() + static_cast<std::ptrdiff_t>(player_->next), lines.begin(),
                          lines.end());
  };
  if (command == "run") {
    if (w.size() != 2) throw ScenarioError("expected: run DURATION");
    const std::uint64_t updates = flight::duration_updates(w[1]);
    // "run 0" takes no update and the next line runs at once.
    if (updates == 0) return true;
    player_->run_left = updates - 1;
    return false;
  }
  if (command == "aircraft") {
    if (w.size() < 2) throw ScenarioError("expected: aircraft cold | running | flight ALT IAS | on | off | ...");
    const std::string& what = w[1];
    if (what == "on" || what == "off") {
      switch_locked(Switch::MODEL, what == "on");
    } else if ((what == "brake" || what == "lights") && w.size() == 3 && (w[2] == "on" || w[2] == "off")) {
      switch_locked(what == "brake" ? Switch::BRAKE : Switch::LIGHTS, w[2] == "on");
    } else if (what == "cold" || what == "running" || (what == "flight" && w.size() == 4)) {
      // A new start replaces the model's whole state and turns the model on, and the line is
      // logged as written.
      model_->state() = what == "cold"      ? aircraft::AircraftModel::cold_and_dark()
                        : what == "running" ? aircraft::AircraftModel::engines_running_on_runway()
                                            : aircraft::AircraftModel::in_flight(flight::number(w[2], "altitude"),
                                                                                 flight::number(w[3], "airspeed"));
      model_->set_enabled(true);
      note(line);
    } else {
      throw ScenarioError(
          "expected: aircraft cold | running | flight ALT IAS | on | off | brake on|off | lights on|off");
    }
    return true;
  }
  if (command == "set") {
    if (w.size() != 3) throw ScenarioError("expected: set TOKEN VALUE");
    const std::uint32_t token = flight::token(w[1]);
    const double value = flight::number(w[2], "value");
    scene_->panel().set_var(token, value);
    note("set " + hex(token) + " " + exact(value));
    return true;
  }
  if (command == "press" && w.size() == 2) {
    auto [x, y] = point(w[1]);
    mouse_locked(MouseAction::DOWN, x, y);
    return true;
  }
  if (command == "move" && w.size() == 2) {
    auto [x, y] = point(w[1]);
    mouse_locked(MouseAction::MOVE, x, y);
    return true;
  }
  if (command == "release" && w.size() == 1) {
    mouse_locked(MouseAction::UP, 0, 0);
    return true;
  }
  // The point is checked first so a bad one fails here rather than in an unfolded line. "click 5,5
  // 3" unfolds to press, release, run 1, press, release, run 1, press, release: one click an
  // update, at most 10000.
  if (command == "click" && (w.size() == 2 || w.size() == 3)) {
    point(w[1]);
    const int times = w.size() == 3 ? flight::whole_number(w[2], "number of clicks", 1) : 1;
    std::vector<std::string> lines;
    for (int i = 0; i < times && i < 10000; ++i) {
      if (i > 0) lines.push_back("run 1");
      lines.push_back("press " + w[1]);
      lines.push_back("release");
    }
    insert(lines);
    return true;
  }
  if (command == "drag" && (w.size() == 3 || w.size() == 4)) {
    auto [x0, y0] = point(w[1]);
    auto [x1, y1] = point(w[2]);
    // 10 steps by default, at most 10000. "drag 0,0 10,20 2" gives press 0,0, run 1, move 5,10,
    // run 1, move 10,20, release; the moves use the floored end points.
    const int steps = std::min(w.size() == 4 ? flight::whole_number(w[3], "number of steps", 1) : 10, 10000);
    std::vector<std::string> lines{"press " + w[1]};
    for (int i = 1; i <= steps; ++i) {
      const double f = static_cast<double>(i) / steps;
      lines.push_back("run 1");
      lines.push_back("move " + exact(x0 + (x1 - x0) * f) + "," + exact(y0 + (y1 - y0) * f));
    }
    lines.push_back("release");
    insert(lines);
    return true;
  }
  // Starts a new window for expect-event and expect-no-event.
  if (command == "mark") {
    player_->since_mark.clear();
    return true;
  }
  // The test looks only at what note_event_kind kept since the mark: whether the id was sent, or
  // with a value, whether that value is among up to 64 distinct ones.
  if (command == "expect-event" || command == "expect-no-event") {
    if (w.size() < 2 || w.size() > 3) throw ScenarioError("expected: " + command + " ID [VALUE]");
    const std::uint32_t id = flight::token(w[1]);
    auto sent = player_->since_mark.find(id);
    bool held;
    if (command == "expect-no-event") {
      held = sent == player_->since_mark.end();
    } else if (w.size() == 3) {
      const double value = flight::number(w[2], "event value");
      held = sent != player_->since_mark.end() &&
             std::find(sent->second.begin(), sent->second.end(), value) != sent->second.end();
    } else {
      held = sent != player_->since_mark.end();
    }
    if (held) {
      ++player_->checks;
    } else {
      player_->failures.push_back(player_fail(command + " " + hex(id) + (w.size() == 3 ? " " + w[2] : "") +
                                              " did not hold (" + flight::key_event_name(id) + ")"));
    }
    return true;
  }
  // Compares the panel's variable as it is now, at this line's update, with the reference, using
  // the operator flight::comparison reads.
  if (command == "expect-var") {
    if (w.size() != 4) throw ScenarioError("expected: expect-var TOKEN OP VALUE");
    const std::uint32_t token = flight::token(w[1]);
    const flight::Comparison op = flight::comparison(w[2]);
    const double reference = flight::number(w[3], "value");
    const double value = scene_->panel().var(token);
    if (op.holds(value, reference)) {
      ++player_->checks;
    } else {
      player_->failures.push_back(
          player_fail("expect-var " + hex(token) + " " + w[2] + " " + w[3] + ": it is " + exact(value)));
    }
    return true;
  }
  // Lines that load a panel or shape a report: the live panel stays as it is.
  static const char* const passed_over[] = {"panel",       "probe",        "record",    "phase",  "snapshot",
                                            "title",       "plot",         "echo",      "area",   "expect",
                                            "expect-text", "expect-value", "run-until", "include"};
  // Such lines are accepted and skipped, so a script written for the offline runner still flies
  // here.
  for (const char* word : passed_over) {
    if (command == word) return true;
  }
  // Any other command stops the flight with the whole line quoted.
  throw ScenarioError("the live panel cannot run '" + line + "'");
}

namespace {

// What a gauge shows, folded into one number: every element's value, text,
// image flags and needle angle.
std::uint64_t gauge_signature(const Panel& panel, GaugeId gauge) {
  // Each byte is xored in and then multiplied, so the result depends on order as well as content.
  std::uint64_t hash = 1469598103934665603ull;
  auto mix = [&](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  };
  for (const ElementView& view : panel.elements(gauge)) {
    mix(&view.value, sizeof view.value);
    mix(&view.value_y, sizeof view.value_y);
    mix(&view.needle_angle, sizeof view.needle_angle);
    const std::uint32_t flags = view.image_flags();
    mix(&flags, sizeof flags);
    mix(view.text.data(), view.text.size());
    // The zero byte marks where the text ends, so "ab" then "c" and "a" then "bc" fold
    // differently.
    mix("", 1);
    mix(&view.failure, sizeof view.failure);
  }
  return hash;
}

}  // namespace

// Redraws into the shared surface under the lock, so the picture matches one state of the panel.
// The frame is published after this returns.
void LiveSession::draw(cairo_surface_t* surface) {
  cairo_t* cr = cairo_create(surface);
  {
    std::lock_guard lock(mutex_);
    // Only the gauges whose elements changed are drawn again: the panel
    // within their rectangles, background and every gauge there, from
    // scratch. The first frame is drawn whole.
    const auto& gauges = scene_->gauges();
    // The counts differ on the first draw and after set_light clears the signatures, so both draw
    // the whole panel.
    const bool whole = signatures_.size() != gauges.size();
    signatures_.resize(gauges.size());
    for (std::size_t i = 0; i < gauges.size(); ++i) {
      const std::uint64_t signature = gauge_signature(scene_->panel(), gauges[i].id);
      if (whole || signature != signatures_[i]) {
        const PanelRect& r = gauges[i].rect;
        // Rounded outward to whole pixels: x 10.4 with width 20.3 gives left 10 and width 21, so
        // no edge pixel of the gauge is left stale.
        const double left = std::floor(r.x), top = std::floor(r.y);
        cairo_rectangle(cr, left, top, std::ceil(r.x + r.width) - left, std::ceil(r.y + r.height) - top);
      }
      signatures_[i] = signature;
    }
    // For a whole redraw the rectangles gathered above are dropped and the full panel is drawn
    // with no clip.
    if (whole) {
      cairo_reset_clip(cr);
      cairo_new_path(cr);
      scene_->draw(cr);
    } else if (cairo_has_current_point(cr)) {
      cairo_clip(cr);
      scene_->draw(cr);
    }
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
}

std::uint64_t LiveSession::update_count() const {
  std::lock_guard lock(mutex_);
  return scene_->panel().update_count();
}

// One snapshot taken under the lock, so every field belongs to the same update.
std::string LiveSession::state_json(std::size_t max_events, const std::vector<std::uint32_t>& hide) const {
  std::lock_guard lock(mutex_);
  const Panel& panel = scene_->panel();
  json state;
  state["update"] = panel.update_count();
  // Panel time, not wall time: at speed 16 it runs sixteen times faster than the clock.
  state["time_s"] = static_cast<double>(panel.update_count()) / aircraft::UPDATES_PER_SECOND;
  state["paused"] = paused_;
  state["speed"] = speed_;
  state["recording"] = record_from_.has_value();
  state["log_full"] = log_full_at_.has_value();
  state["stopped"] = stopped_ ? json(*stopped_) : json(nullptr);
  state["model"] = model_->enabled();
  state["width"] = width_;
  state["height"] = height_;
  json variables = json::object();
  for (const VariableInfo& info : inspected_variables()) {
    variables[hex(info.token)] = {
        {"name", info.name}, {"value", number(panel.var(info.token))}, {"min", info.minimum}, {"max", info.maximum}};
  }
  state["variables"] = variables;
  json events = json::array();
  const auto& all = panel.key_events();
  // Newest first. A hidden id is skipped and does not count toward max_events, so hiding frequent
  // events leaves room for others.
  for (auto it = all.rbegin(); it != all.rend() && events.size() < max_events; ++it) {
    if (std::find(hide.begin(), hide.end(), it->id) != hide.end()) continue;
    events.push_back(
        {{"id", hex(it->id)}, {"name", flight::key_event_name(it->id)}, {"value", it->value}, {"update", it->update}});
  }
  state["events"] = events;
  state["event_count"] = panel.key_event_count();  // every event sent, not only those the panel keeps
  // Each event id once, the one whose value changed last first.
  std::vector<std::pair<std::uint32_t, const EventKind*>> kinds;
  kinds.reserve(kinds_.size());
  for (const auto& [id, kind] : kinds_) kinds.emplace_back(id, &kind);
  // Sorted on the change order, so the id whose value changed last comes first; event_kinds_total
  // still gives the full count.
  std::sort(kinds.begin(), kinds.end(),
            [](const auto& a, const auto& b) { return a.second->changed_order > b.second->changed_order; });
  json kind_list = json::array();
  for (std::size_t i = 0; i < kinds.size() && i < MAX_LISTED_KINDS; ++i) {
    const EventKind& kind = *kinds[i].second;
    kind_list.push_back({{"id", hex(kinds[i].first)},
                         {"name", flight::key_event_name(kinds[i].first)},
                         {"count", kind.count},
                         {"last", kind.last},
                         {"last_update", kind.last_update},
                         {"changed_update", kind.changed_update}});
  }
  state["event_kinds"] = kind_list;
  state["event_kinds_total"] = kinds_.size();
  if (press_view_) {
    json sent = json::array();
    for (const PressKind& kind : press_view_->kinds) {
      // Background ids copied in at the press stay out until one of them is sent while the press
      // is open.
      if (kind.count == 0) continue;
      sent.push_back({{"id", hex(kind.id)},
                      {"name", flight::key_event_name(kind.id)},
                      {"count", kind.count},
                      {"last", kind.last},
                      {"from_input", kind.from_input},
                      {"background", kind.background}});
    }
    state["last_press"] = {{"update", press_view_->update},
                           {"point", press_view_->point},
                           {"gauge", press_view_->gauge},
                           {"taken", press_view_->taken},
                           {"open", press_view_->open},
                           {"total", press_view_->total},
                           {"events", sent}};
  } else {
    state["last_press"] = nullptr;
  }
  json owned = json::array();
  for (std::uint32_t token : aircraft::AircraftModel::written_tokens()) owned.push_back(hex(token));
  state["model_tokens"] = owned;
  if (player_) {
    state["scenario"] = {{"status", player_->status},     {"line", player_->next},     {"lines", player_->lines.size()},
                         {"run_left", player_->run_left}, {"checks", player_->checks}, {"failures", player_->failures}};
  } else {
    state["scenario"] = nullptr;
  }
  json plane = json::object();
  for (const auto& [name, value] : model_->sample()) plane[name] = number(value);
  // The attitude is shown, not recorded: it stays out of the sampled row (the flights' columns).
  plane["heading_deg"] = number(model_->state().attitude.heading_deg);
  plane["pitch_deg"] = number(aircraft::pitch_deg(model_->state()));
  state["aircraft"] = plane;
  state["light"] = std::string(light_meaning(scene_->light()).name);
  json failures = json::array();
  for (std::uint32_t key : panel.failed_keys()) {
    const FailureKeyMeaning* meaning = failure_key_meaning(key);
    failures.push_back({{"key", hex(key)}, {"system", meaning != nullptr ? std::string(meaning->system) : ""}});
  }
  state["failures"] = failures;
  // Compact output; invalid UTF-8 in a text is replaced instead of throwing.
  return state.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

// The mouse areas of a placed gauge that have a handler, with their
// rectangles in panel pixels, their cursors (as CSS cursors) and help texts: a parent's box is relative to the parent
// around it (a parent of size 0 x 0 stands for all of what holds it), a child's to its parent, as the panel tests a
// press.
json mouse_areas_json(const SceneGauge& gauge, const GaugeHeader* header) {
  // Walks the header's areas in order with a stack of parent boxes. Only child areas with a
  // handler and a positive size are listed.
  json list = json::array();
  const MouseArea* areas = header != nullptr ? header->mouse_areas : nullptr;
  if (areas == nullptr) return list;
  // The gauge's own unscaled size, the box of the root, which is never popped.
  const double own_width = gauge.rect.width / gauge.scale_x, own_height = gauge.rect.height / gauge.scale_y;
  struct Box {
    double x, y, width, height;
  };
  std::vector<Box> parents{{0, 0, own_width, own_height}};
  const std::size_t count = mouse_area_count(areas);
  for (std::size_t i = 0; i < count; ++i) {
    const MouseArea& area = areas[i];
    const Box& outer = parents.back();
    // A parent whose box is all zero takes the whole of its outer box.
    const bool zero = area.box.x == 0 && area.box.y == 0 && area.box.width == 0 && area.box.height == 0;
    const Box box = zero && area.kind == AREA_PARENT
                        ? outer
                        : Box{outer.x + area.box.x, outer.y + area.box.y, static_cast<double>(area.box.width),
                              static_cast<double>(area.box.height)};
    if (area.kind == AREA_PARENT) parents.push_back(box);
    if (area.kind == AREA_END_PARENT && parents.size() > 1) parents.pop_back();
    if (area.kind != AREA_CHILD || area.handler == nullptr || box.width <= 0 || box.height <= 0) continue;
    const CursorMeaning* cursor = cursor_meaning(area.cursor);
    // Gauge units to panel pixels: a gauge at x 100 scaled 0.5 with a box at 40, width 20, gives x
    // 120 and width 10. entry is the area's 1-based index.
    json entry = {{"gauge", gauge.name},
                  {"entry", i + 1},
                  {"kind", "child"},
                  {"cursor", cursor != nullptr ? std::string(cursor->css) : "default"},
                  {"help", std::string(area_help(areas, i))},
                  {"rect",
                   {gauge.rect.x + box.x * gauge.scale_x, gauge.rect.y + box.y * gauge.scale_y,
                    box.width * gauge.scale_x, box.height * gauge.scale_y}},
                  {"repeat", (area.trigger_flags & TRIGGER_REPEAT) != 0},
                  {"drag", (area.trigger_flags & TRIGGER_DRAG) != 0}};
    if (area.event_id != 0) {
      entry["event"] = hex(area.event_id);
      entry["event_name"] = flight::key_event_name(area.event_id);
    }
    list.push_back(entry);
  }
  return list;
}

}  // namespace

std::string LiveSession::elements_json() const {
  std::lock_guard lock(mutex_);
  // Element kinds not in this map are listed as "?".
  static const std::map<std::uint32_t, const char*> kinds = {
      {STATIC_IMAGE, "image"}, {NEEDLE, "needle"}, {STRING, "string"}, {ICON, "icon"}, {MOVING_IMAGE, "moving"}};
  json gauges = json::array();
  for (const SceneGauge& gauge : scene_->gauges()) {
    json elements = json::array();
    std::size_t index = 0;
    for (const ElementView& view : scene_->panel().elements(gauge.id)) {
      auto kind = kinds.find(view.element->kind);
      elements.push_back(
          {{"index", index++},
           {"kind", kind == kinds.end() ? "?" : kind->second},
           {"bitmap", view.element->bitmap_id == NO_BITMAP ? json(nullptr) : json(view.element->bitmap_id)},
           {"position", {view.element->position.x, view.element->position.y}},
           {"depth", view.depth},
           {"value", number(view.value)},
           {"text", view.text},
           {"flags", hex(view.image_flags())},
           {"hidden", view.hidden()},
           {"failure", static_cast<int>(view.failure)}});
    }
    gauges.push_back({{"module", gauge.module},
                      {"name", gauge.name},
                      {"rect", {gauge.rect.x, gauge.rect.y, gauge.rect.width, gauge.rect.height}},
                      {"scale", {gauge.scale_x, gauge.scale_y}},
                      {"areas", mouse_areas_json(gauge, scene_->panel().header(gauge.id))},
                      {"elements", elements}});
  }
  return gauges.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace panelhost::serve
