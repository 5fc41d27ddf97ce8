// Panel and aircraft commands (panel, aircraft, set) and running the panel
// with the model (run, run-until); what every command works on: the scene,
// the key-event log and the aircraft, each refused until it exists.
#include <cstdio>
#include <optional>

#include "runner.h"
#include "runtime/input_file.h"
#include "runtime/meanings.h"

namespace flight {

namespace {

// A run at least this long reports its progress.
constexpr std::uint64_t PROGRESS_MIN_UPDATES = 30 * 18;

}  // namespace

double Runner::seconds() const {
  return scene_ ? static_cast<double>(scene_->panel().update_count()) / aircraft::UPDATES_PER_SECOND : 0.0;
}

PanelScene& Runner::scene() {
  if (!scene_) throw ScenarioError("no panel loaded yet (use: panel PATH)");
  return *scene_;
}

KeyEventLog& Runner::events() {
  scene();
  return *events_;
}

aircraft::AircraftModel& Runner::model() {
  if (!model_) throw ScenarioError("no aircraft yet (use: aircraft cold | running | flight ALT IAS)");
  return *model_;
}

const SceneGauge& Runner::gauge_named(const std::string& name) {
  const SceneGauge* gauge = scene().find_gauge(name);
  if (!gauge) throw ScenarioError("the panel has no gauge \"" + name + "\"");
  return *gauge;
}

// A path to a panel.cfg, or the name of a panel in the panel folders
// (NAME/panel.cfg).
std::filesystem::path Runner::panel_file(const std::string& word) const {
  const bool is_name =
      !word.empty() && word.find('/') == std::string::npos && std::filesystem::path(word).extension() != ".cfg";
  if (!is_name) return relative(word);
  std::string looked;
  for (const auto& folder : options_.panel_folders) {
    const auto candidate = folder / word / "panel.cfg";
    if (std::filesystem::is_regular_file(candidate)) return candidate;
    looked += (looked.empty() ? "" : ", ") + folder.string();
  }
  const std::string folders =
      looked.empty() ? std::string(" (none given: --panels DIR or PANELHOST_PANEL_PATH)") : " (" + looked + ")";
  throw ScenarioError("no panel named '" + word + "' in the panel folders" + folders);
}

void Runner::panel_command(const Words& w) {
  if (scene_) throw ScenarioError("a panel is loaded already; a scenario flies one panel");
  const std::filesystem::path cfg = panel_file(w[1]);
  auto folders = options_.gauge_folders.empty() && options_.gauge_folders_for
                     ? options_.gauge_folders_for(cfg)
                     : panelhost::panel_gauge_folders(cfg, options_.gauge_folders);
  try {
    // A missing module's one line goes where the run's progress goes.
    panelhost::SceneLoading loading{.strict = options_.strict_modules, .warn = {}};
    if (std::FILE* progress = options_.progress) {
      loading.warn = [progress](const std::string& line) {
        std::fprintf(progress, "panelhost: %s\n", panelhost::escaped(line).c_str());
      };
    }
    auto scene = std::make_unique<PanelScene>(cfg, folders, options_.prepare_panel, loading);
    events_ = std::make_unique<KeyEventLog>(options_.output / "events.csv");
    scene_ = std::move(scene);
  } catch (const HostError& e) {
    throw ScenarioError(e.what());
  }
  // The log first, so that an aircraft attached now or later chains it.
  events_->attach(scene_->panel());
  if (model_) model_->attach(scene_->panel());
}

void Runner::aircraft_command(const Words& w) {
  const std::string& what = w[1];
  if (what == "on" || what == "off") {
    if (w.size() != 2) throw ScenarioError("expected: aircraft on | off");
    model().set_enabled(what == "on");
    return;
  }
  if (what == "brake" || what == "lights") {
    // Switches the gauges of this panel do not have: the parking brake and
    // the panel lights.
    if (w.size() != 3 || (w[2] != "on" && w[2] != "off")) {
      throw ScenarioError("expected: aircraft " + what + " on | off");
    }
    bool& setting = what == "brake" ? model().state().parking_brake : model().state().panel_lights;
    setting = w[2] == "on";
    return;
  }
  new_aircraft(w);
}

// `aircraft cold | running | flight ALT IAS`: a new aircraft in that state.
void Runner::new_aircraft(const Words& w) {
  struct Start {
    const char* name;
    std::size_t args;
    const char* usage;
  };
  static const Start starts[] = {
      {"cold", 1, "aircraft cold"},
      {"running", 1, "aircraft running"},
      {"flight", 3, "aircraft flight ALT_FT IAS_KT"},
  };
  const std::string& what = w[1];
  const Start* start = nullptr;
  for (const Start& s : starts) {
    if (what == s.name) start = &s;
  }
  if (start == nullptr) {
    throw ScenarioError("expected: aircraft cold | running | flight ALT IAS | on | off, got '" + what + "'");
  }
  if (w.size() - 1 != start->args) throw ScenarioError(std::string("expected: ") + start->usage);
  aircraft::AircraftState state;
  if (what == "cold") {
    state = aircraft::AircraftModel::cold_and_dark();
  } else if (what == "running") {
    state = aircraft::AircraftModel::engines_running_on_runway();
  } else {
    state = aircraft::AircraftModel::in_flight(number(w[2], "altitude in feet"), number(w[3], "airspeed in knots"));
  }
  if (model_) model_->detach();
  model_ = std::make_unique<aircraft::AircraftModel>(state);
  if (scene_) model_->attach(scene_->panel());
}

void Runner::set_command(const Words& w) { scene().panel().set_var(token(w[1]), number(w[2], "value")); }

// One panel update with the model before it: the model writes what the
// aircraft does now, the gauges read it and answer with key events, which
// the model takes as they come.
void Runner::one_update() {
  if (model_) model_->step();
  scene().update(1);
  const std::uint64_t n = scene().panel().update_count();
  if (series_.due(n)) series_.write_row(seconds(), n, source_);
}

void Runner::run_updates(std::uint64_t count, const std::function<bool()>* until) {
  scene();
  const bool report = options_.progress != nullptr && count >= PROGRESS_MIN_UPDATES;
  std::uint64_t next_report = count / 10;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (until && (*until)()) return;
    one_update();
    if (report && i + 1 >= next_report && i + 1 < count) {
      std::fprintf(options_.progress, "  %srun %3d%% done, t = %.1f s\n", where().c_str(),
                   static_cast<int>((i + 1) * 100 / count), seconds());
      std::fflush(options_.progress);
      next_report += count / 10;
    }
  }
  if (until && (*until)()) return;
  if (until) throw ScenarioError("the condition did not hold within the time given");
}

void Runner::run_command(const Words& w) { run_updates(duration_updates(w[1]), nullptr); }

void Runner::run_until_command(const Words& w) {
  if (w[4] != "within") throw ScenarioError("expected: run-until PROBE OP VALUE within DURATION");
  const Probe& p = series_.probe(w[1]);
  const Comparison cmp = comparison(w[2]);
  const std::string target = w[3];
  reference(target);  // a number or a probe, checked before running
  const std::uint64_t limit = duration_updates(w[5]);
  const double started = seconds();
  std::function<bool()> holds = [&] { return cmp.holds(probe_value(p, source_), reference(target)); };
  try {
    run_updates(limit, &holds);
  } catch (const ScenarioError&) {
    throw ScenarioError("expected " + p.name + " " + w[2] + " " + w[3] + " within " + w[5] + "; after " +
                        format_value(seconds() - started) + " s it is " + format_value(probe_value(p, source_)));
  }
  ++checks_;
  if (out_) {
    std::fprintf(out_, "[%7.1f s] %s %s %s after %.1f s\n", seconds(), p.name.c_str(), w[2].c_str(), w[3].c_str(),
                 seconds() - started);
  }
}

// --- the aircraft's world, each change kept for the report's time line

void Runner::light_command(const Words& w) {
  const auto light = panelhost::light_by_name(w[1]);
  if (!light) throw ScenarioError("expected: light day | dusk | night, found '" + w[1] + "'");
  scene().set_light(*light);
  world_event(ScenarioEvent::Kind::LIGHT, w[1]);
}

void Runner::fail_command(const Words& w) { failure(w, true); }
void Runner::repair_command(const Words& w) { failure(w, false); }

void Runner::failure(const Words& w, bool failed) {
  std::uint32_t key = 0;
  try {
    key = panelhost::parse_failure_key(w[1]);
  } catch (const HostError& e) {
    throw ScenarioError(e.what());
  }
  scene().panel().set_failed(key, failed);
  world_event(failed ? ScenarioEvent::Kind::FAILURE : ScenarioEvent::Kind::REPAIR,
              hex(key) + " (" + std::string(panelhost::failure_key_meaning(key)->system) + ")");
}

void Runner::world_event(ScenarioEvent::Kind kind, const std::string& what) {
  world_events_.push_back({kind, seconds(), scene().panel().update_count(), what});
  const char* verb = kind == ScenarioEvent::Kind::LIGHT     ? "light"
                     : kind == ScenarioEvent::Kind::FAILURE ? "fail"
                                                            : "repair";
  if (out_) std::fprintf(out_, "[%7.1f s] %s %s\n", seconds(), verb, what.c_str());
}

}  // namespace flight
