#include "scenario.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "aircraft_model.h"
#include "draw/panel_scene.h"
#include "key_event_log.h"
#include "recording.h"
#include "report.h"
#include "runtime/input_file.h"
#include "runtime/output_file.h"
#include "runtime/panel.h"
#include "runtime/values.h"
#include "scenario_words.h"
#include "script/script.h"

namespace flight {

namespace {

using panelhost::format_value;
using panelhost::hex;
using panelhost::HostError;
using panelhost::PanelScene;
using panelhost::SceneGauge;
using Words = std::vector<std::string>;

constexpr std::size_t MAX_INCLUDE_DEPTH = 8;
// All the lines and bytes that a scenario and its includes may read
// together: an include repeated at every level of nesting cannot make the
// runner read without end.
constexpr std::uint64_t MAX_SCENARIO_LINES = 200000;
constexpr std::uint64_t MAX_SCENARIO_BYTES = 64u << 20;
// A run at least this long reports its progress.
constexpr std::uint64_t PROGRESS_MIN_UPDATES = 30 * 18;
// Snapshots drawn and written at once at most; the next waits for the oldest.
constexpr std::size_t MAX_PENDING_SNAPSHOTS = 4;

struct NamedArea {
  std::string gauge;
  int entry = 0;  // 1-based position in the gauge's list
};

struct Frame {
  std::filesystem::path file;
  int line = 0;
};

struct GaugeSize {
  int width;
  int height;
};

std::string join(const Words& w, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < w.size(); ++i) text += (i > from ? " " : "") + w[i];
  return text;
}

// Letters, digits and the characters in `extra`: names that become file
// names or CSV columns.
bool is_simple_name(const std::string& name, const char* extra) {
  for (char ch : name) {
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || std::strchr(extra, ch) != nullptr)) return false;
  }
  return true;
}

// Whether the scenario text has at least one command (a line that is not
// blank or a comment; a line that does not even split counts, so that its
// error is reported where it stands).
bool has_command(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    try {
      if (!panelhost::split_script_words(line).empty()) return true;
    } catch (const std::runtime_error&) {
      return true;
    }
  }
  return false;
}

class Runner;

// One scenario command: its name, how many arguments it takes after the name
// (with the usage shown otherwise) and the member that runs it.
struct Command {
  const char* name;
  std::size_t min_args;
  std::size_t max_args;
  const char* usage;
  void (Runner::*run)(const Words&);
};

constexpr std::size_t ANY = std::numeric_limits<std::size_t>::max();

class Runner {
 public:
  ~Runner() { finish_snapshots(); }
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  Runner(const ScenarioOptions& options, std::FILE* out) : options_(options), out_(out) {
    source_.var = [this](std::uint32_t t) { return scene().panel().var(t); };
    source_.element = [this](const std::string& gauge, std::size_t index) -> const panelhost::ElementView& {
      return scene().panel().elements(gauge_named(gauge).id).at(index);
    };
    source_.aircraft = [this](const std::string& field) { return aircraft_field(field); };
    source_.event_count = [this](std::uint32_t id) { return static_cast<double>(events().count(id)); };
    source_.element_index = [this](const std::string& gauge, const std::string& index_word) {
      return element_index(gauge, index_word);
    };
  }

  ScenarioResult run(const std::filesystem::path& file) {
    ScenarioResult result;
    try {
      // The scenario is read, and found to hold commands, before anything
      // is written.
      const std::string text = read_scenario(file);
      if (!has_command(text)) throw ScenarioError(file.string() + ": no commands (the scenario is empty)");
      std::filesystem::create_directories(options_.output);
      run_lines(file, text);
    } catch (const std::exception& e) {
      result.status = 1;
      result.failure = panelhost::escaped(where() + e.what());
    }
    // A snapshot that could not be written was taken before any line that
    // failed after it: its error is the one reported.
    if (const std::string failure = finish_snapshots(); !failure.empty()) {
      result.status = 1;
      result.failure = panelhost::escaped(failure);
    }
    // What was flown is written out either way; a failed run gets no report
    // page but keeps its data for a look at what went wrong.
    stack_.clear();
    try {
      finish(file, result, result.status == 0);
    } catch (const std::exception& e) {
      if (result.status == 0) {
        result.status = 1;
        result.failure = panelhost::escaped(e.what());
      }
    }
    result.checks = checks_;
    result.simulated_s = seconds();
    return result;
  }

 private:
  static std::span<const Command> commands();

  // --- reading the scenario

  std::string where() const {
    if (stack_.empty()) return "";
    return stack_.back().file.string() + ":" + std::to_string(stack_.back().line) + ": ";
  }

  std::string read_scenario(const std::filesystem::path& file) {
    if (stack_.size() > MAX_INCLUDE_DEPTH) {
      throw ScenarioError("includes nest deeper than " + std::to_string(MAX_INCLUDE_DEPTH));
    }
    std::string text;
    try {
      text = panelhost::read_input_file(file, panelhost::MAX_TEXT_FILE_BYTES, "scenario");
    } catch (const HostError& e) {
      throw ScenarioError(e.what());
    }
    bytes_read_ += text.size();
    if (bytes_read_ > MAX_SCENARIO_BYTES) {
      throw ScenarioError("the scenario and its includes come to more than " + std::to_string(MAX_SCENARIO_BYTES) +
                          " bytes in all");
    }
    return text;
  }

  void run_lines(const std::filesystem::path& file, const std::string& text) {
    stack_.push_back({file, 0});
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      ++stack_.back().line;
      if (++lines_read_ > MAX_SCENARIO_LINES) {
        throw ScenarioError("the scenario and its includes run to more than " + std::to_string(MAX_SCENARIO_LINES) +
                            " lines in all");
      }
      Words words;
      try {
        words = panelhost::split_script_words(line);
      } catch (const std::runtime_error& e) {
        throw ScenarioError(e.what());
      }
      if (!words.empty()) execute(words);
    }
    stack_.pop_back();
  }

  void execute(const Words& w) {
    for (const Command& command : commands()) {
      if (w[0] != command.name) continue;
      const std::size_t args = w.size() - 1;
      if (args < command.min_args || args > command.max_args) {
        throw ScenarioError(std::string("expected: ") + command.usage);
      }
      (this->*command.run)(w);
      return;
    }
    throw ScenarioError("unknown command '" + w[0] + "'");
  }

  std::filesystem::path relative(const std::string& path) const {
    std::filesystem::path p(path);
    if (p.is_absolute()) return p;
    return stack_.back().file.parent_path() / p;
  }

  // --- what the commands work on

  double seconds() const {
    return scene_ ? static_cast<double>(scene_->panel().update_count()) / aircraft::UPDATES_PER_SECOND : 0.0;
  }

  PanelScene& scene() {
    if (!scene_) throw ScenarioError("no panel loaded yet (use: panel PATH)");
    return *scene_;
  }

  KeyEventLog& events() {
    scene();
    return *events_;
  }

  aircraft::AircraftModel& model() {
    if (!model_) throw ScenarioError("no aircraft yet (use: aircraft cold | running | flight ALT IAS)");
    return *model_;
  }

  const SceneGauge& gauge_named(const std::string& name) {
    const SceneGauge* gauge = scene().find_gauge(name);
    if (!gauge) throw ScenarioError("the panel has no gauge \"" + name + "\"");
    return *gauge;
  }

  std::size_t element_index(const std::string& gauge, const std::string& index_word) {
    const SceneGauge& g = gauge_named(gauge);
    const auto& views = scene().panel().elements(g.id);
    int index = whole_number(index_word, "element index", 0);
    if (static_cast<std::size_t>(index) >= views.size()) {
      throw ScenarioError(gauge + " has " + std::to_string(views.size()) + " elements; there is no element " +
                          index_word);
    }
    return static_cast<std::size_t>(index);
  }

  const panelhost::ElementView& element(const std::string& gauge, const std::string& index_word) {
    const std::size_t index = element_index(gauge, index_word);
    return scene().panel().elements(gauge_named(gauge).id)[index];
  }

  double aircraft_field(const std::string& field) {
    aircraft::AircraftModel& aircraft = model();
    auto known = quantity_places_.find(field);
    if (known == quantity_places_.end()) {
      if (const auto place = aircraft::AircraftModel::quantity_index(field)) {
        known = quantity_places_.emplace(field, *place).first;
      }
    }
    if (known != quantity_places_.end()) return aircraft.quantity(known->second);
    std::string names;
    for (const auto& [name, value] : model().sample()) names += (names.empty() ? "" : " ") + name;
    throw ScenarioError("the aircraft has no quantity '" + field + "'; it has: " + names);
  }

  // A value to compare with: a number, or the name of a probe (its value now).
  double reference(const std::string& word) {
    if (const Probe* p = recording_.find_probe(word)) return probe_value(*p, source_);
    return number(word, "value or probe name");
  }

  void check(double actual, const std::string& op_word, double reference_value, const std::string& value_word,
             const std::string& what) {
    if (!comparison(op_word).holds(actual, reference_value)) {
      std::string against = value_word;
      if (format_value(reference_value) != value_word) against += " (" + format_value(reference_value) + ")";
      throw ScenarioError("expected " + what + " " + op_word + " " + against + ", it is " + format_value(actual));
    }
    ++checks_;
  }

  // --- panel and aircraft

  // A path to a panel.cfg, or the name of a panel in the panel folders
  // (NAME/panel.cfg).
  std::filesystem::path panel_file(const std::string& word) const {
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

  void panel_command(const Words& w) {
    if (scene_) throw ScenarioError("a panel is loaded already; a scenario flies one panel");
    const std::filesystem::path cfg = panel_file(w[1]);
    auto folders = options_.gauge_folders.empty() ? panelhost::default_gauge_folders(cfg) : options_.gauge_folders;
    try {
      auto scene = std::make_unique<PanelScene>(cfg, folders, options_.prepare_panel);
      events_ = std::make_unique<KeyEventLog>(options_.output / "events.csv");
      scene_ = std::move(scene);
    } catch (const HostError& e) {
      throw ScenarioError(e.what());
    }
    // The log first, so that an aircraft attached now or later chains it.
    events_->attach(scene_->panel());
    if (model_) model_->attach(scene_->panel());
  }

  void include_command(const Words& w) {
    const auto path = relative(w[1]);
    run_lines(path, read_scenario(path));
  }

  void aircraft_command(const Words& w) {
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
  void new_aircraft(const Words& w) {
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

  void set_command(const Words& w) { scene().panel().set_var(token(w[1]), number(w[2], "value")); }

  // --- running

  // One panel update with the model before it: the model writes what the
  // aircraft does now, the gauges read it and answer with key events, which
  // the model takes as they come.
  void one_update() {
    if (model_) model_->step();
    scene().update(1);
    const std::uint64_t n = scene().panel().update_count();
    if (recording_.due(n)) recording_.write_row(seconds(), n, source_);
  }

  void run_updates(std::uint64_t count, const std::function<bool()>* until) {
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

  void run_command(const Words& w) { run_updates(duration_updates(w[1]), nullptr); }

  void run_until_command(const Words& w) {
    if (w[4] != "within") throw ScenarioError("expected: run-until PROBE OP VALUE within DURATION");
    const Probe& p = recording_.probe(w[1]);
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

  // --- the mouse

  // The box of the N-th entry of a gauge's mouse-area list in the gauge's own
  // pixels: a parent's box is relative to the parent around it, a child's to
  // its parent, and a parent of size 0 x 0 stands for the whole of what
  // holds it.
  PixBox area_box(const SceneGauge& gauge, int entry) {
    const GaugeHeader* header = scene().panel().header(gauge.id);
    const MouseArea* areas = header->mouse_areas;
    const std::size_t count = areas ? panelhost::mouse_area_count(areas) : 0;
    if (entry < 1 || static_cast<std::size_t>(entry) > count) {
      throw ScenarioError(gauge.name + " has " + std::to_string(count) + " mouse-area entries; there is no entry " +
                          std::to_string(entry));
    }
    const GaugeSize size = gauge_size(gauge);
    std::vector<PixBox> parents{{0, 0, size.width, size.height}};
    for (int i = 0; i < entry; ++i) {
      const MouseArea& area = areas[i];
      const PixBox& outer = parents.back();
      PixBox box{outer.x + area.box.x, outer.y + area.box.y, area.box.width, area.box.height};
      if (area.box.x == 0 && area.box.y == 0 && area.box.width == 0 && area.box.height == 0) box = outer;
      if (i + 1 == entry) {
        if (area.kind != AREA_PARENT && area.kind != AREA_CHILD) {
          throw ScenarioError("entry " + std::to_string(entry) + " of " + gauge.name + "'s mouse areas closes a list");
        }
        return box;
      }
      if (area.kind == AREA_PARENT) parents.push_back(box);
      if (area.kind == AREA_END_PARENT && parents.size() > 1) parents.pop_back();
    }
    return parents.back();
  }

  static GaugeSize gauge_size(const SceneGauge& gauge) {
    return {static_cast<int>(std::lround(gauge.rect.width / gauge.scale_x)),
            static_cast<int>(std::lround(gauge.rect.height / gauge.scale_y))};
  }

  // A point of the panel picture from "X,Y" (panel pixels), "GAUGE:X,Y"
  // (gauge pixels), "AREA" or "AREA+DX,DY" (gauge pixels from the area's top
  // left corner). A word with a comma and no '+' is always an X,Y, so that
  // "nan,0" is refused as a point rather than looked up as an area.
  std::pair<double, double> point(const std::string& word) {
    const auto colon = word.rfind(':');
    if (colon != std::string::npos) {
      const SceneGauge& gauge = gauge_named(word.substr(0, colon));
      auto [gx, gy] = coordinates(word.substr(colon + 1), word);
      return scene().to_panel(gauge, gx + 0.5, gy + 0.5);
    }
    const auto plus = word.find('+');
    const bool bare = word.find(',') != std::string::npos && plus == std::string::npos;
    if (bare || (!word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-'))) {
      return coordinates(word, word);
    }
    const std::string name = word.substr(0, plus);
    auto it = areas_.find(name);
    if (it == areas_.end()) throw ScenarioError("no area named '" + name + "' (define it with: area NAME GAUGE N)");
    const SceneGauge& gauge = gauge_named(it->second.gauge);
    const PixBox box = area_box(gauge, it->second.entry);
    double gx = box.x + box.width / 2.0, gy = box.y + box.height / 2.0;
    if (plus != std::string::npos) {
      auto [dx, dy] = coordinates(word.substr(plus + 1), word);
      gx = box.x + dx + 0.5;
      gy = box.y + dy + 0.5;
    }
    return scene().to_panel(gauge, gx, gy);
  }

  void press(const std::string& word) {
    auto [x, y] = point(word);
    auto hit = scene().mouse_down(x, y);
    if (!hit.taken) {
      const std::string gauge = hit.gauge ? ", gauge " + hit.gauge->name : ", no gauge";
      throw ScenarioError("nothing takes a press at " + word + " (panel pixel " + format_value(x) + ", " +
                          format_value(y) + gauge + ")");
    }
  }

  void area_command(const Words& w) {
    const SceneGauge& gauge = gauge_named(w[2]);
    int entry = whole_number(w[3], "mouse-area entry number", 1);
    area_box(gauge, entry);  // checks that it exists
    areas_[w[1]] = {w[2], entry};
  }

  void click_command(const Words& w) {
    int times = w.size() > 2 ? whole_number(w[2], "number of clicks", 1) : 1;
    for (int i = 0; i < times; ++i) {
      if (i > 0) run_updates(1, nullptr);
      press(w[1]);
      scene().mouse_up();
    }
  }

  void press_command(const Words& w) { press(w[1]); }

  void move_command(const Words& w) {
    auto [x, y] = point(w[1]);
    scene().mouse_move(x, y);
  }

  void release_command(const Words&) { scene().mouse_up(); }

  void drag_command(const Words& w) {
    int steps = w.size() > 3 ? whole_number(w[3], "number of steps", 1) : 10;
    auto [x0, y0] = point(w[1]);
    auto [x1, y1] = point(w[2]);
    press(w[1]);
    for (int i = 1; i <= steps; ++i) {
      run_updates(1, nullptr);
      double f = static_cast<double>(i) / steps;
      scene().mouse_move(x0 + (x1 - x0) * f, y0 + (y1 - y0) * f);
    }
    scene().mouse_up();
  }

  // --- checks

  void mark_command(const Words&) { events().mark(); }

  void expect_event_command(const Words& w) {
    const std::uint32_t id = token(w[1]);
    std::optional<double> value;
    if (w.size() > 2) value = number(w[2], "event value");
    const KeyEventLog::SinceMark* since = events().since_mark(id);
    if (since != nullptr && (!value || events().sent_since_mark(id, *value))) {
      ++checks_;
      return;
    }
    const std::string seen = since ? "; it was sent with " + since->values : ", none was sent";
    throw ScenarioError("expected key event " + hex(id) + (value ? " with " + w[2] : "") + " since the mark" + seen);
  }

  void expect_no_event_command(const Words& w) {
    const std::uint32_t id = token(w[1]);
    if (const KeyEventLog::SinceMark* since = events().since_mark(id)) {
      throw ScenarioError("expected no key event " + hex(id) + " since the mark, but one was sent with " +
                          std::to_string(since->first.value) + " at update " + std::to_string(since->first.update));
    }
    ++checks_;
  }

  void expect_text_command(const Words& w) {
    const auto& view = element(w[1], w[2]);
    if (view.text != w[3]) {
      throw ScenarioError("expected element " + w[2] + " of " + w[1] + " to show \"" + w[3] + "\", it shows \"" +
                          view.text + "\"");
    }
    ++checks_;
  }

  void expect_value_command(const Words& w) {
    check(element(w[1], w[2]).value, w[3], reference(w[4]), w[4], "element " + w[2] + " of " + w[1]);
  }

  void expect_var_command(const Words& w) {
    check(scene().panel().var(token(w[1])), w[2], reference(w[3]), w[3], "variable " + w[1]);
  }

  void expect_command(const Words& w) {
    const Probe& p = recording_.probe(w[1]);
    check(probe_value(p, source_), w[2], reference(w[3]), w[3], "probe " + p.name);
  }

  // --- recording

  void probe_command(const Words& w) {
    if (recording_.started()) throw ScenarioError("probes are defined before recording starts");
    recording_.add_probe(parse_probe(w, source_));
  }

  void record_command(const Words& w) {
    const auto every = static_cast<std::uint64_t>(whole_number(w[1], "number of updates", 1));
    if (recording_.started()) throw ScenarioError("recording has started already");
    scene();
    recording_.start(options_.output / "flight.csv", every);
    recording_.write_row(seconds(), scene().panel().update_count(), source_);
  }

  void phase_command(const Words& w) {
    recording_.begin_phase(w[1], seconds());
    if (out_) std::fprintf(out_, "[%7.1f s] phase %s\n", seconds(), w[1].c_str());
  }

  void snapshot_command(const Words& w) {
    const std::string& name = w[1];
    if (!is_simple_name(name, "_-")) {
      throw ScenarioError("a snapshot name is letters, digits, '_' and '-': '" + name + "'");
    }
    const auto file = options_.output / (name + ".png");
    // The panel as it stands now, drawn and written on a thread of its own
    // while the flight goes on.
    auto shot = std::make_unique<PendingSnapshot>();
    shot->failure = where() + "cannot write picture '" + file.string() + "'";
    if (pending_.size() >= MAX_PENDING_SNAPSHOTS) wait_for(*pending_[pending_.size() - MAX_PENDING_SNAPSHOTS]);
    auto moment = std::make_shared<const panelhost::PanelMoment>(scene().capture());
    PendingSnapshot* job = shot.get();
    const PanelScene* picture = scene_.get();
    auto write = [job, picture, moment, file] {
      try {
        picture->write_png(file, *moment);
        job->failed = false;
      } catch (const std::exception&) {
        job->failed = true;
      }
    };
    try {
      shot->thread = std::thread(write);
    } catch (const std::system_error&) {
      write();  // no thread to be had: written here and now
    }
    pending_.push_back(std::move(shot));
    snapshots_.push_back({name + ".png", w.size() > 2 ? join(w, 2) : name, seconds()});
    if (out_) std::fprintf(out_, "[%7.1f s] snapshot %s\n", seconds(), file.string().c_str());
  }

  void title_command(const Words& w) { title_ = join(w, 1); }

  void plot_command(const Words& w) {
    PlotRequest plot;
    plot.name = w[1];
    if (!is_simple_name(plot.name, "_-")) {
      throw ScenarioError("a plot name is letters, digits, '_' and '-': '" + plot.name + "'");
    }
    plot.title = w[2];
    plot.y_label = w[3];
    bool right = false;
    for (std::size_t i = 4; i < w.size(); ++i) {
      if (w[i] == "|") {
        right = true;
        continue;
      }
      const Probe& p = recording_.probe(w[i]);
      if (p.kind == Probe::Kind::TEXT) throw ScenarioError("probe '" + p.name + "' holds text; plots take numbers");
      (right ? plot.strips : plot.lines).push_back(p.name);
    }
    if (plot.lines.empty()) throw ScenarioError("a plot needs at least one probe before '|'");
    plots_.push_back(plot);
  }

  void echo_command(const Words& w) {
    if (out_) std::fprintf(out_, "%s\n", join(w, 1).c_str());
  }

  // --- snapshots being written

  struct PendingSnapshot {
    std::thread thread;
    bool failed = false;  // set by the thread, read once it is joined
    std::string failure;  // "FILE:LINE: cannot write picture 'PATH'"
  };

  static void wait_for(PendingSnapshot& shot) {
    if (shot.thread.joinable()) shot.thread.join();
  }

  // Waits for every snapshot; the first that could not be written, in the
  // scenario's order, as its error line (empty when all were written).
  std::string finish_snapshots() {
    std::string failure;
    for (auto& shot : pending_) {
      wait_for(*shot);
      if (shot->failed && failure.empty()) failure = shot->failure;
    }
    pending_.clear();
    return failure;
  }

  // --- the end of the flight

  // The probes' values now, as the console and the report show them.
  std::vector<EndValue> end_values() {
    std::vector<EndValue> values;
    for (const auto& p : recording_.probes()) {
      if (!scene_) break;
      const bool text = p.kind == Probe::Kind::TEXT;
      values.push_back({p.name, text ? "\"" + source_.element(p.gauge, p.index).text + "\""
                                     : format_value(probe_value(p, source_))});
    }
    return values;
  }

  // The summary's lines; the end values among them only when they are given
  // (the report shows them as a table of their own).
  std::vector<std::string> summary(const std::vector<EndValue>& end_values) {
    std::vector<std::string> lines;
    char line[256];
    std::snprintf(line, sizeof line, "%.1f s simulated in %llu panel updates; %d checks held", seconds(),
                  static_cast<unsigned long long>(scene_ ? scene_->panel().update_count() : 0), checks_);
    lines.push_back(line);
    if (events_) {
      std::snprintf(line, sizeof line, "%llu key events of %zu kinds sent by the gauges",
                    static_cast<unsigned long long>(events_->total()), events_->kinds());
      lines.push_back(line);
    }
    if (!end_values.empty()) {
      std::string finals = "at the end:";
      for (const auto& end : end_values) finals += " " + end.name + " " + end.value + ";";
      finals.pop_back();
      lines.push_back(finals);
    }
    if (model_ && !model_->unhandled_events().empty()) {
      std::string ignored = "key events the aircraft recorded and ignored:";
      for (const auto& u : model_->unhandled_events()) {
        ignored += " " + hex(u.id) + " (" + std::to_string(u.count) + "x)";
      }
      lines.push_back(ignored);
    }
    return lines;
  }

  void finish(const std::filesystem::path& file, ScenarioResult& result, bool with_report) {
    recording_.close_phase(seconds());
    result.csv = recording_.finish();
    if (events_) events_->finish();
    result.phases = recording_.phases();
    for (const auto& shot : snapshots_) result.snapshots.push_back(options_.output / shot.file);

    const std::vector<EndValue> end_values = this->end_values();
    const std::vector<std::string> lines = summary(end_values);
    if (out_) {
      std::fprintf(out_, "== summary of %s\n", file.string().c_str());
      for (const auto& phase : recording_.phases()) {
        std::fprintf(out_, "  phase %-14s %7.1f s .. %7.1f s\n", phase.name.c_str(), phase.start_s, phase.end_s);
      }
      for (const auto& s : lines) std::fprintf(out_, "  %s\n", s.c_str());
    }
    if (with_report && options_.report && !result.csv.empty()) {
      ReportContent content;
      content.title = title_.empty() ? file.stem().string() : title_;
      content.scenario = file.string();
      content.summary = summary({});
      content.end_values = end_values;
      content.phases = recording_.phases();
      content.plots = plots_;
      content.snapshots = snapshots_;
      result.report = write_report(options_.output, content);
      if (out_) std::fprintf(out_, "  report: %s\n", result.report.string().c_str());
    }
  }

  const ScenarioOptions& options_;
  std::FILE* out_;
  std::vector<Frame> stack_;
  std::uint64_t lines_read_ = 0;
  std::uint64_t bytes_read_ = 0;
  // The log outlives the scene, whose panel calls it for every key event.
  std::unique_ptr<KeyEventLog> events_;
  std::unique_ptr<PanelScene> scene_;
  std::unique_ptr<aircraft::AircraftModel> model_;
  ProbeSource source_;
  Recording recording_;
  std::map<std::string, NamedArea> areas_;
  // Aircraft quantities asked for by name, by their place in the row.
  std::unordered_map<std::string, std::size_t> quantity_places_;
  std::vector<PlotRequest> plots_;
  std::vector<Snapshot> snapshots_;
  // After the scene, which their threads draw: they end first.
  std::vector<std::unique_ptr<PendingSnapshot>> pending_;
  std::string title_;
  int checks_ = 0;
};

// The scenario commands, in the order the format lists them (scenario.h).
std::span<const Command> Runner::commands() {
  static const Command table[] = {
      {"panel", 1, 1, "panel PATH | panel NAME", &Runner::panel_command},
      {"include", 1, 1, "include PATH", &Runner::include_command},
      {"aircraft", 1, ANY, "aircraft cold | running | flight ALT IAS | on | off | brake on|off | lights on|off",
       &Runner::aircraft_command},
      {"set", 2, 2, "set TOKEN VALUE", &Runner::set_command},
      {"run", 1, 1, "run DURATION (updates, or seconds as 5s)", &Runner::run_command},
      {"run-until", 5, 5, "run-until PROBE OP VALUE within DURATION", &Runner::run_until_command},
      {"area", 3, 3, "area NAME GAUGE N", &Runner::area_command},
      {"click", 1, 2, "click POINT [N]", &Runner::click_command},
      {"press", 1, 1, "press POINT", &Runner::press_command},
      {"move", 1, 1, "move POINT", &Runner::move_command},
      {"release", 0, 0, "release", &Runner::release_command},
      {"drag", 2, 3, "drag POINT POINT [STEPS]", &Runner::drag_command},
      {"mark", 0, 0, "mark", &Runner::mark_command},
      {"expect-event", 1, 2, "expect-event ID [VALUE]", &Runner::expect_event_command},
      {"expect-no-event", 1, 1, "expect-no-event ID", &Runner::expect_no_event_command},
      {"expect-text", 3, 3, "expect-text GAUGE INDEX TEXT", &Runner::expect_text_command},
      {"expect-value", 4, 4, "expect-value GAUGE INDEX OP VALUE", &Runner::expect_value_command},
      {"expect-var", 3, 3, "expect-var TOKEN OP VALUE", &Runner::expect_var_command},
      {"expect", 3, 3, "expect PROBE OP VALUE", &Runner::expect_command},
      {"probe", 3, ANY, "probe NAME var|value|text|aircraft|count ...", &Runner::probe_command},
      {"record", 1, 1, "record EVERY (updates)", &Runner::record_command},
      {"phase", 1, 1, "phase NAME", &Runner::phase_command},
      {"snapshot", 1, ANY, "snapshot NAME [CAPTION...]", &Runner::snapshot_command},
      {"title", 1, ANY, "title TEXT...", &Runner::title_command},
      {"plot", 4, ANY, "plot NAME TITLE YLABEL PROBE... [| PROBE...]", &Runner::plot_command},
      {"echo", 0, ANY, "echo TEXT...", &Runner::echo_command},
  };
  return table;
}

// --- the fly command

// The ':'-separated folders of an environment variable; none when unset.
std::vector<std::filesystem::path> folders_from_environment(const char* variable) {
  std::vector<std::filesystem::path> folders;
  const char* env = std::getenv(variable);
  if (env == nullptr) return folders;
  const std::string list = env;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) folders.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

}  // namespace

ScenarioResult run_scenario(const std::filesystem::path& file, const ScenarioOptions& options, std::FILE* out) {
  Runner runner(options, out);
  return runner.run(file);
}

namespace {

constexpr const char* FLY_USAGE =
    "usage: panelhost fly SCENARIO [--out DIR] [--gauges DIR]... [--panels DIR]... [--no-report] [--control-word "
    "WORD]\n";

}  // namespace

int fly_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  ScenarioOptions options;
  options.progress = err;
  std::optional<std::filesystem::path> scenario;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == "--out" && has_value) {
      options.output = args[++i];
    } else if (a == "--gauges" && has_value) {
      options.gauge_folders.emplace_back(args[++i]);
    } else if (a == "--panels" && has_value) {
      options.panel_folders.emplace_back(args[++i]);
    } else if (a == "--no-report") {
      options.report = false;
    } else if (a == "--control-word" && i + 1 < args.size()) {
      // The x87 control word every call into an emulated (.gau) module starts with.
      const std::string& word = args[++i];
      char* end = nullptr;
      const unsigned long value = std::strtoul(word.c_str(), &end, 0);
      if (word.empty() || *end != '\0' || value > 0xFFFF) {
        std::fprintf(err, "panelhost: --control-word wants a 16-bit number, not '%s'\n", word.c_str());
        return 2;
      }
      options.prepare_panel = [value](panelhost::Panel& panel) {
        panel.set_control_word(static_cast<std::uint16_t>(value));
      };
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(err, "panelhost: unknown option %s\n%s", panelhost::escaped(a).c_str(), FLY_USAGE);
      return 2;
    } else if (!scenario) {
      scenario = a;
    } else {
      std::fprintf(err, "%s", FLY_USAGE);
      return 2;
    }
  }
  if (!scenario) {
    std::fprintf(err, "%s", FLY_USAGE);
    return 2;
  }
  if (options.panel_folders.empty()) options.panel_folders = folders_from_environment("PANELHOST_PANEL_PATH");
  if (options.output.empty()) options.output = std::filesystem::path("flight-output") / scenario->stem();
  ScenarioResult result = run_scenario(*scenario, options, out);
  if (result.status != 0) {
    // The failure line is escaped already (Runner::run).
    std::fprintf(err, "panelhost: %s\n", result.failure.c_str());
    return 1;
  }
  return 0;
}

}  // namespace flight
