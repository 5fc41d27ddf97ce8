// The live session: the panel and the aircraft it runs, the clock, the input
// of a person (mouse, host variables, switches), what stops the panel, and the
// log of inputs a recording is written from. The scenario player, the views
// (picture and JSON) and the inspector's tables live in files of their own.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "event_names.h"
#include "live_session.h"
#include "runtime/hit_test.h"
#include "runtime/input_file.h"
#include "runtime/meanings.h"
#include "runtime/values.h"
#include "session_text.h"

namespace panelhost::serve {

namespace {

// "gauge 'NAME' of MODULE, mouse area N" (N from 1, in the gauge's list) for
// the area a press at a panel pixel lands on; only the gauge when none.
std::string area_at(const Panel& panel, const SceneGauge& gauge, double px, double py) {
  std::string where = "gauge '" + gauge.name + "' of " + gauge.module;
  GaugeHeader* header = panel.header(gauge.id);
  if (header == nullptr || header->mouse_areas == nullptr) return where;
  // The gauge's own pixel, as the scene converts a press.
  const int gx = static_cast<int>(std::floor((px - gauge.rect.x) / gauge.scale_x));
  const int gy = static_cast<int>(std::floor((py - gauge.rect.y) / gauge.scale_y));
  try {
    if (const auto hit = hit_test(header->mouse_areas, header->name, gx, gy)) {
      where += ", mouse area " + std::to_string(hit->area - header->mouse_areas + 1);
    }
  } catch (const HostError&) {
    // A list the press itself will refuse: the gauge alone says where.
  }
  return where;
}

}  // namespace

LiveSession::LiveSession(const SessionOptions& options) : options_(options) {
  scene_ = std::make_unique<PanelScene>(options.panel_cfg,
                                        options.gauge_folders.empty() && !options.default_folders.empty()
                                            ? options.default_folders
                                            : panel_gauge_folders(options.panel_cfg, options.gauge_folders),
                                        std::function<void(Panel&)>(),
                                        SceneLoading{.strict = options.strict_modules, .warn = {}});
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
  panel.on_key_event = [this, previous = panel.on_key_event](const KeyEvent& event) {
    if (previous) previous(event);
    if (record_from_) note_recorded_event(event);
    note_event_kind(event);
  };
  width_ = scene_->width();
  height_ = scene_->height();
}

LiveSession::~LiveSession() { model_->detach(); }

// As the scenario runner does it: the model, then the gauges.
void LiveSession::one_update() {
  if (stopped_) return;
  try {
    player_run();
    update_ids_.clear();
    model_->step();
    scene_->update(1);
  } catch (const HostError& error) {
    stop_panel(error.message());
  }
}

void LiveSession::stop_panel(const std::string& why) {
  stopped_ = escaped(without_paths(why));  // one printable line, valid in JSON
  paused_ = true;
  std::fprintf(stderr, "panelhost: the panel stopped updating: %s\n", escaped(why).c_str());
}

std::string LiveSession::without_paths(std::string text) const {
  const Panel& panel = scene_->panel();
  for (GaugeId gauge : panel.placed()) {
    const std::string& path = panel.module(panel.module_of(gauge)).path;
    const std::string name = std::filesystem::path(path).filename().string();
    if (path.empty() || path == name) continue;
    for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + name.size())) {
      text.replace(at, path.size(), name);
    }
  }
  return text;
}

void LiveSession::frozen_update() {
  if (stopped_) return;
  const bool on = model_->enabled();
  if (on) {
    model_->set_enabled(true);  // writes the tokens: what the input did to the aircraft
    note("aircraft on");
    model_->set_enabled(false);
    note("aircraft off");
  }
  update_ids_.clear();
  try {
    scene_->update(1);
  } catch (const HostError& error) {
    stop_panel(error.message());
  }
  if (on) {
    model_->set_enabled(true);
    note("aircraft on");
  }
}

int LiveSession::tick() {
  std::lock_guard lock(mutex_);
  if (paused_) {
    if (input_pending_) frozen_update();
    input_pending_ = false;
    return 0;
  }
  input_pending_ = false;
  for (int i = 0; i < speed_; ++i) one_update();
  return speed_;
}

void LiveSession::set_paused(bool paused) {
  std::lock_guard lock(mutex_);
  paused_ = paused;
  input_pending_ = false;
}

void LiveSession::step() {
  std::lock_guard lock(mutex_);
  if (paused_) one_update();
  input_pending_ = false;
}

std::optional<InputError> LiveSession::set_speed(int speed) {
  if (speed != 1 && speed != 2 && speed != 4 && speed != 8 && speed != 16) {
    return InputError{"speed must be 1, 2, 4, 8 or 16"};
  }
  std::lock_guard lock(mutex_);
  speed_ = speed;
  return std::nullopt;
}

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

std::optional<InputError> LiveSession::mouse(MouseAction action, double x, double y) {
  if (action != MouseAction::UP) {
    if (!std::isfinite(x) || !std::isfinite(y)) return InputError{"x and y must be finite numbers"};
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
      return InputError{"point " + exact(x) + "," + exact(y) + " is outside the panel (" + std::to_string(width_) +
                        " x " + std::to_string(height_) + ")"};
    }
  }
  const double px = std::floor(x), py = std::floor(y);
  std::lock_guard lock(mutex_);
  if (stopped_ && action != MouseAction::UP) {
    return InputError{"the panel has stopped (" + *stopped_ + "): start panelhost serve again", 409};
  }
  if (action == MouseAction::DOWN) person_input();
  try {
    mouse_locked(action, px, py);
  } catch (const HostError& error) {
    // The handler of the area pressed (or dragged) failed in the module.
    const std::string where = press_view_ && !press_view_->area.empty() ? press_view_->area : "a gauge";
    stop_panel(where + " failed at " + exact(px) + "," + exact(py) + ": " + error.message());
    pressed_ = false;
    scene_->mouse_up();
    return InputError{*stopped_, 500};
  }
  return std::nullopt;
}

void LiveSession::person_input() {
  if (press_view_) press_view_->open = false;
  if (player_ && player_->status == "flying") player_->status = "taken over";
  if (paused_) input_pending_ = true;
}

void LiveSession::mouse_locked(MouseAction action, double px, double py) {
  const std::string point = exact(px) + "," + exact(py);
  struct InInput {
    bool& flag;
    explicit InInput(bool& f) : flag(f) { flag = true; }
    ~InInput() { flag = false; }
  } in_input(in_input_);
  if (paused_) input_pending_ = true;
  switch (action) {
    case MouseAction::DOWN: {
      if (pressed_) note("release");
      if (press_view_) press_view_->open = false;
      PressView view;
      view.update = scene_->panel().update_count();
      view.point = point;
      const SceneGauge* gauge = scene_->gauge_at(px, py);
      view.gauge = gauge != nullptr ? gauge->name : "";
      if (gauge != nullptr) view.area = area_at(scene_->panel(), *gauge, px, py);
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
      if (!pressed_) break;
      scene_->mouse_move(px, py);
      note("move " + point);
      break;
    case MouseAction::UP:
      scene_->mouse_up();
      if (pressed_) note("release");
      pressed_ = false;
      break;
  }
}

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

std::optional<InputError> LiveSession::start_recording() {
  std::lock_guard lock(mutex_);
  if (auto full = log_full()) return full;
  record_from_ = actions_.size();
  record_update_ = scene_->panel().update_count();
  record_order_.clear();
  record_last_.clear();
  return std::nullopt;
}

void LiveSession::note_recorded_event(const KeyEvent& event) {
  const auto [at, first] = record_last_.try_emplace(event.id, event.value);
  if (first) {
    if (record_last_.size() > MAX_RECORDED_KINDS) {
      record_last_.erase(at);
      return;
    }
    record_order_.push_back(event.id);
  }
  at->second = event.value;
}

void LiveSession::note_event_kind(const KeyEvent& event) {
  kinds_.note(event);
  if (!in_input_ && update_ids_.size() < 256 &&
      std::find(update_ids_.begin(), update_ids_.end(), event.id) == update_ids_.end()) {
    update_ids_.push_back(event.id);
  }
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
  if (player_ && player_->status == "flying") {
    auto& values = player_->since_mark[event.id];
    if (values.size() < 64 && std::find(values.begin(), values.end(), event.value) == values.end()) {
      values.push_back(event.value);
    }
  }
}

std::optional<InputError> LiveSession::stop_recording(std::string& text) {
  std::lock_guard lock(mutex_);
  if (auto full = log_full()) return full;
  const std::uint64_t now = scene_->panel().update_count();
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

}  // namespace panelhost::serve
