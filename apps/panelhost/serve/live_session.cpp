#include "live_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "event_names.h"
#include "runtime/input_file.h"
#include "runtime/values.h"

namespace panelhost::serve {

namespace {

using nlohmann::json;

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// Shortest text that reads back as the same double.
std::string exact(double value) {
  char text[40];
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

// JSON has no NaN or infinity: those travel as null.
json number(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

}  // namespace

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

const VariableInfo* find_variable(std::uint32_t token) {
  for (const VariableInfo& info : inspected_variables()) {
    if (info.token == token) return &info;
  }
  return nullptr;
}

LiveSession::LiveSession(const SessionOptions& options) : options_(options) {
  scene_ = std::make_unique<PanelScene>(options.panel_cfg,
                                        options.gauge_folders.empty() && !options.default_folders.empty()
                                            ? options.default_folders
                                            : panel_gauge_folders(options.panel_cfg, options.gauge_folders));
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
  };
  width_ = scene_->width();
  height_ = scene_->height();
}

LiveSession::~LiveSession() { model_->detach(); }

// As the scenario runner does it: the model, then the gauges.
void LiveSession::one_update() {
  if (stopped_) return;
  try {
    model_->step();
    scene_->update(1);
  } catch (const HostError& error) {
    stopped_ = escaped(error.message());  // one printable line, valid in JSON
    paused_ = true;
    std::fprintf(stderr, "panelhost: the panel stopped updating: %s\n", stopped_->c_str());
  }
}

int LiveSession::tick() {
  std::lock_guard lock(mutex_);
  if (paused_) return 0;
  for (int i = 0; i < speed_; ++i) one_update();
  return speed_;
}

void LiveSession::set_paused(bool paused) {
  std::lock_guard lock(mutex_);
  paused_ = paused;
}

void LiveSession::step() {
  std::lock_guard lock(mutex_);
  if (paused_) one_update();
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
  const std::string point = exact(px) + "," + exact(py);
  std::lock_guard lock(mutex_);
  switch (action) {
    case MouseAction::DOWN: {
      if (pressed_) note("release");
      SceneHit hit = scene_->mouse_down(px, py);
      pressed_ = hit.taken;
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
  return std::nullopt;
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
  scene_->panel().set_var(token, value);
  note("set " + hex(token) + " " + text);
  return std::nullopt;
}

void LiveSession::set_switch(Switch which, bool on) {
  std::lock_guard lock(mutex_);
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

namespace {

// What a gauge shows, folded into one number: every element's value, text,
// image flags and needle angle.
std::uint64_t gauge_signature(const Panel& panel, GaugeId gauge) {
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
    mix("", 1);
  }
  return hash;
}

}  // namespace

void LiveSession::draw(cairo_surface_t* surface) {
  cairo_t* cr = cairo_create(surface);
  {
    std::lock_guard lock(mutex_);
    // Only the gauges whose elements changed are drawn again: the panel
    // within their rectangles, background and every gauge there, from
    // scratch. The first frame is drawn whole.
    const auto& gauges = scene_->gauges();
    const bool whole = signatures_.size() != gauges.size();
    signatures_.resize(gauges.size());
    for (std::size_t i = 0; i < gauges.size(); ++i) {
      const std::uint64_t signature = gauge_signature(scene_->panel(), gauges[i].id);
      if (whole || signature != signatures_[i]) {
        const PanelRect& r = gauges[i].rect;
        const double left = std::floor(r.x), top = std::floor(r.y);
        cairo_rectangle(cr, left, top, std::ceil(r.x + r.width) - left, std::ceil(r.y + r.height) - top);
      }
      signatures_[i] = signature;
    }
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

std::string LiveSession::state_json(std::size_t max_events, const std::vector<std::uint32_t>& hide) const {
  std::lock_guard lock(mutex_);
  const Panel& panel = scene_->panel();
  json state;
  state["update"] = panel.update_count();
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
  for (auto it = all.rbegin(); it != all.rend() && events.size() < max_events; ++it) {
    if (std::find(hide.begin(), hide.end(), it->id) != hide.end()) continue;
    events.push_back(
        {{"id", hex(it->id)}, {"name", flight::key_event_name(it->id)}, {"value", it->value}, {"update", it->update}});
  }
  state["events"] = events;
  state["event_count"] = panel.key_event_count();  // every event sent, not only those the panel keeps
  json plane = json::object();
  for (const auto& [name, value] : model_->sample()) plane[name] = number(value);
  state["aircraft"] = plane;
  return state.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string LiveSession::elements_json() const {
  std::lock_guard lock(mutex_);
  static const std::map<std::uint32_t, const char*> kinds = {
      {STATIC_IMAGE, "image"}, {NEEDLE, "needle"}, {STRING, "string"}, {ICON, "icon"}, {MOVING_IMAGE, "moving"}};
  json gauges = json::array();
  for (const SceneGauge& gauge : scene_->gauges()) {
    json elements = json::array();
    std::size_t index = 0;
    for (const ElementView& view : scene_->panel().elements(gauge.id)) {
      auto kind = kinds.find(view.element->kind);
      elements.push_back({{"index", index++},
                          {"kind", kind == kinds.end() ? "?" : kind->second},
                          {"value", number(view.value)},
                          {"text", view.text},
                          {"flags", hex(view.image_flags())},
                          {"hidden", view.hidden()}});
    }
    gauges.push_back({{"module", gauge.module},
                      {"name", gauge.name},
                      {"rect", {gauge.rect.x, gauge.rect.y, gauge.rect.width, gauge.rect.height}},
                      {"elements", elements}});
  }
  return gauges.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace panelhost::serve
