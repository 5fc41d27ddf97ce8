#include "scenario.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "aircraft_model.h"
#include "event_names.h"
#include "runtime/panel.h"
#include "draw/panel_scene.h"
#include "report.h"
#include "script/script.h"

namespace flight {

namespace {

using panelhost::HostError;
using panelhost::PanelScene;
using panelhost::SceneGauge;

// A failed command or check, reported as "FILE:LINE: message".
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr int MAX_INCLUDE_DEPTH = 8;
// A run at least this long reports its progress.
constexpr std::uint64_t PROGRESS_MIN_UPDATES = 30 * 18;

double number(const std::string& word, const char* what) {
  try {
    return panelhost::parse_script_number(word, what);
  } catch (const std::runtime_error& e) {
    throw ScenarioError(e.what());
  }
}

std::uint32_t token_of(const std::string& word) {
  double value = number(word, "token number");
  if (!(value >= 0 && value <= 4294967295.0) || value != std::floor(value)) {
    throw ScenarioError("'" + word + "' is not a token number");
  }
  return static_cast<std::uint32_t>(value);
}

int whole_number(const std::string& word, const char* what, int minimum) {
  double value = number(word, what);
  if (!(value >= minimum && value <= 1e9) || value != std::floor(value)) {
    throw ScenarioError("'" + word + "' is not a " + what + " (a whole number from " + std::to_string(minimum) + ")");
  }
  return static_cast<int>(value);
}

// "90" updates or "5s" simulated seconds.
std::uint64_t duration_updates(const std::string& word) {
  if (!word.empty() && word.back() == 's') {
    double seconds = number(word.substr(0, word.size() - 1), "duration in seconds");
    if (!(seconds >= 0 && seconds <= 1e6)) throw ScenarioError("'" + word + "' is not a duration");
    return static_cast<std::uint64_t>(std::llround(seconds * aircraft::UPDATES_PER_SECOND));
  }
  return static_cast<std::uint64_t>(whole_number(word, "number of updates", 0));
}

struct Comparison {
  std::string op;
  double tolerance = 0.0;

  bool holds(double value, double reference) const {
    if (op == "<") return value < reference;
    if (op == "<=") return value <= reference;
    if (op == ">") return value > reference;
    if (op == ">=") return value >= reference;
    if (op == "==") return value == reference;
    if (op == "!=") return value != reference;
    return std::fabs(value - reference) <= tolerance;
  }
};

Comparison comparison(const std::string& word) {
  static const char* const ops[] = {"<", "<=", ">", ">=", "==", "!="};
  for (const char* op : ops) {
    if (word == op) return {word, 0.0};
  }
  if (word.size() > 1 && word[0] == '~') {
    double tolerance = number(word.substr(1), "tolerance");
    if (!(tolerance >= 0)) throw ScenarioError("'" + word + "': the tolerance must not be negative");
    return {word, tolerance};
  }
  throw ScenarioError("expected a comparison (< <= > >= == != or ~TOL), got '" + word + "'");
}

std::string format_value(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

struct Probe {
  enum class Kind { VAR, VALUE, TEXT, AIRCRAFT, COUNT };
  std::string name;
  Kind kind = Kind::VAR;
  std::uint32_t token = 0;  // VAR; event id for COUNT
  std::string gauge;        // VALUE, TEXT
  std::size_t index = 0;
  double scale = 1.0;
  std::string field;  // AIRCRAFT
};

struct NamedArea {
  std::string gauge;
  int entry = 0;  // 1-based position in the gauge's list
};

struct Frame {
  std::filesystem::path file;
  int line = 0;
};

class Runner {
 public:
  Runner(const ScenarioOptions& options, std::FILE* out) : options_(options), out_(out) {}

  ScenarioResult run(const std::filesystem::path& file) {
    ScenarioResult result;
    try {
      std::filesystem::create_directories(options_.output);
      run_file(file, 0);
    } catch (const std::exception& e) {
      result.status = 1;
      result.failure = where() + e.what();
    }
    // What was flown is written out either way; a failed run gets no report
    // page but keeps its data for a look at what went wrong.
    stack_.clear();
    try {
      finish(file, result, result.status == 0);
    } catch (const std::exception& e) {
      if (result.status == 0) {
        result.status = 1;
        result.failure = e.what();
      }
    }
    result.checks = checks_;
    result.simulated_s = seconds();
    return result;
  }

 private:
  std::string where() const {
    if (stack_.empty()) return "";
    return stack_.back().file.string() + ":" + std::to_string(stack_.back().line) + ": ";
  }

  double seconds() const {
    return scene_ ? static_cast<double>(scene_->panel().update_count()) / aircraft::UPDATES_PER_SECOND : 0.0;
  }

  void run_file(const std::filesystem::path& file, int depth) {
    if (depth > MAX_INCLUDE_DEPTH)
      throw ScenarioError("includes nest deeper than " + std::to_string(MAX_INCLUDE_DEPTH));
    std::ifstream in(file);
    if (!in) throw ScenarioError("cannot read scenario " + file.string());
    stack_.push_back({file, 0});
    std::string line;
    while (std::getline(in, line)) {
      ++stack_.back().line;
      std::vector<std::string> words;
      try {
        words = panelhost::split_script_words(line);
      } catch (const std::runtime_error& e) {
        throw ScenarioError(e.what());
      }
      if (words.empty()) continue;
      command(words, depth);
    }
    stack_.pop_back();
  }

  std::filesystem::path relative(const std::string& path) const {
    std::filesystem::path p(path);
    if (p.is_absolute()) return p;
    return stack_.back().file.parent_path() / p;
  }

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
    throw ScenarioError(
        "no panel named '" + word + "' in the panel folders" +
        (looked.empty() ? std::string(" (none given: --panels DIR or PANELHOST_PANEL_PATH)") : " (" + looked + ")"));
  }

  PanelScene& scene() {
    if (!scene_) throw ScenarioError("no panel loaded yet (use: panel PATH)");
    return *scene_;
  }

  aircraft::AircraftModel& model() {
    if (!model_) throw ScenarioError("no aircraft yet (use: aircraft cold | running | flight ALT IAS)");
    return *model_;
  }

  void expect_args(const std::vector<std::string>& w, std::size_t minimum, std::size_t maximum, const char* usage) {
    if (w.size() - 1 < minimum || w.size() - 1 > maximum) throw ScenarioError(std::string("expected: ") + usage);
  }

  void command(const std::vector<std::string>& w, int depth) {
    const std::string& c = w[0];
    if (c == "panel") {
      expect_args(w, 1, 1, "panel PATH | panel NAME");
      load_panel(panel_file(w[1]));
    } else if (c == "include") {
      expect_args(w, 1, 1, "include PATH");
      const auto path = relative(w[1]);
      run_file(path, depth + 1);
    } else if (c == "aircraft") {
      aircraft_command(w);
    } else if (c == "set") {
      expect_args(w, 2, 2, "set TOKEN VALUE");
      scene().panel().set_var(token_of(w[1]), number(w[2], "value"));
    } else if (c == "run") {
      expect_args(w, 1, 1, "run DURATION (updates, or seconds as 5s)");
      run_updates(duration_updates(w[1]), nullptr);
    } else if (c == "run-until") {
      run_until(w);
    } else if (c == "area") {
      expect_args(w, 3, 3, "area NAME GAUGE N");
      const SceneGauge& gauge = gauge_named(w[2]);
      int entry = whole_number(w[3], "mouse-area entry number", 1);
      area_box(gauge, entry);  // checks that it exists
      areas_[w[1]] = {w[2], entry};
    } else if (c == "click") {
      expect_args(w, 1, 2, "click POINT [N]");
      int times = w.size() > 2 ? whole_number(w[2], "number of clicks", 1) : 1;
      for (int i = 0; i < times; ++i) {
        if (i > 0) run_updates(1, nullptr);
        press(w[1]);
        scene().mouse_up();
      }
    } else if (c == "press") {
      expect_args(w, 1, 1, "press POINT");
      press(w[1]);
    } else if (c == "move") {
      expect_args(w, 1, 1, "move POINT");
      auto [x, y] = point(w[1]);
      scene().mouse_move(x, y);
    } else if (c == "release") {
      expect_args(w, 0, 0, "release");
      scene().mouse_up();
    } else if (c == "drag") {
      drag(w);
    } else if (c == "mark") {
      expect_args(w, 0, 0, "mark");
      mark_ = scene().panel().key_events().size();
    } else if (c == "expect-event") {
      expect_event(w);
    } else if (c == "expect-no-event") {
      expect_args(w, 1, 1, "expect-no-event ID");
      std::uint32_t id = token_of(w[1]);
      const auto& events = scene().panel().key_events();
      for (std::size_t i = mark_; i < events.size(); ++i) {
        if (events[i].id == id) {
          throw ScenarioError("expected no key event " + hex(id) + " since the mark, but one was sent with " +
                              std::to_string(events[i].value) + " at update " + std::to_string(events[i].update));
        }
      }
      ++checks_;
    } else if (c == "expect-text") {
      expect_args(w, 3, 3, "expect-text GAUGE INDEX TEXT");
      const auto& view = element(w[1], w[2]);
      if (view.text != w[3]) {
        throw ScenarioError("expected element " + w[2] + " of " + w[1] + " to show \"" + w[3] + "\", it shows \"" +
                            view.text + "\"");
      }
      ++checks_;
    } else if (c == "expect-value") {
      expect_args(w, 4, 4, "expect-value GAUGE INDEX OP VALUE");
      check(element(w[1], w[2]).value, w[3], reference(w[4]), w[4], "element " + w[2] + " of " + w[1]);
    } else if (c == "expect-var") {
      expect_args(w, 3, 3, "expect-var TOKEN OP VALUE");
      check(scene().panel().var(token_of(w[1])), w[2], reference(w[3]), w[3], "variable " + w[1]);
    } else if (c == "expect") {
      expect_args(w, 3, 3, "expect PROBE OP VALUE");
      const Probe& p = probe_named(w[1]);
      check(probe_value(p), w[2], reference(w[3]), w[3], "probe " + p.name);
    } else if (c == "probe") {
      define_probe(w);
    } else if (c == "record") {
      expect_args(w, 1, 1, "record EVERY (updates)");
      record_every_ = static_cast<std::uint64_t>(whole_number(w[1], "number of updates", 1));
      open_csv();
      write_row();
    } else if (c == "phase") {
      expect_args(w, 1, 1, "phase NAME");
      close_phase();
      phases_.push_back({w[1], seconds(), seconds()});
      if (out_) std::fprintf(out_, "[%7.1f s] phase %s\n", seconds(), w[1].c_str());
    } else if (c == "snapshot") {
      if (w.size() < 2) throw ScenarioError("expected: snapshot NAME [CAPTION...]");
      snapshot(w);
    } else if (c == "title") {
      if (w.size() < 2) throw ScenarioError("expected: title TEXT...");
      title_ = join(w, 1);
    } else if (c == "plot") {
      define_plot(w);
    } else if (c == "echo") {
      if (out_) std::fprintf(out_, "%s\n", join(w, 1).c_str());
    } else {
      throw ScenarioError("unknown command '" + c + "'");
    }
  }

  static std::string join(const std::vector<std::string>& w, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < w.size(); ++i) text += (i > from ? " " : "") + w[i];
    return text;
  }

  static std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
  }

  void load_panel(const std::filesystem::path& cfg) {
    if (scene_) throw ScenarioError("a panel is loaded already; a scenario flies one panel");
    auto folders = options_.gauge_folders.empty() ? panelhost::default_gauge_folders(cfg) : options_.gauge_folders;
    try {
      scene_ = std::make_unique<PanelScene>(cfg, folders, options_.prepare_panel);
    } catch (const HostError& e) {
      throw ScenarioError(e.what());
    }
    if (model_) model_->attach(scene_->panel());
  }

  void aircraft_command(const std::vector<std::string>& w) {
    if (w.size() < 2)
      throw ScenarioError(
          "expected: aircraft cold | running | flight ALT IAS | on | off | brake on|off | lights on|off");
    const std::string& what = w[1];
    if (what == "on" || what == "off") {
      expect_args(w, 1, 1, "aircraft on | off");
      model().set_enabled(what == "on");
      return;
    }
    if (what == "brake" || what == "lights") {
      // Switches the gauges of this panel do not have: the parking brake and
      // the panel lights.
      if (w.size() != 3 || (w[2] != "on" && w[2] != "off")) {
        throw ScenarioError("expected: aircraft " + what + " on | off");
      }
      (what == "brake" ? model().state().parking_brake : model().state().panel_lights) = w[2] == "on";
      return;
    }
    aircraft::AircraftState state;
    if (what == "cold") {
      expect_args(w, 1, 1, "aircraft cold");
      state = aircraft::AircraftModel::cold_and_dark();
    } else if (what == "running") {
      expect_args(w, 1, 1, "aircraft running");
      state = aircraft::AircraftModel::engines_running_on_runway();
    } else if (what == "flight") {
      expect_args(w, 3, 3, "aircraft flight ALT_FT IAS_KT");
      state = aircraft::AircraftModel::in_flight(number(w[2], "altitude in feet"), number(w[3], "airspeed in knots"));
    } else {
      throw ScenarioError("expected: aircraft cold | running | flight ALT IAS | on | off, got '" + what + "'");
    }
    if (model_) model_->detach();
    model_ = std::make_unique<aircraft::AircraftModel>(state);
    if (scene_) model_->attach(scene_->panel());
  }

  // One panel update with the model before it: the model writes what the
  // aircraft does now, the gauges read it and answer with key events, which
  // the model takes as they come.
  void one_update() {
    if (model_) model_->step();
    scene().update(1);
    const std::uint64_t n = scene().panel().update_count();
    if (csv_ && record_every_ > 0 && n % record_every_ == 0) write_row();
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

  void run_until(const std::vector<std::string>& w) {
    if (w.size() != 6 || w[4] != "within") throw ScenarioError("expected: run-until PROBE OP VALUE within DURATION");
    const Probe& p = probe_named(w[1]);
    Comparison cmp = comparison(w[2]);
    const std::string target = w[3];
    reference(target);  // a number or a probe, checked before running
    std::uint64_t limit = duration_updates(w[5]);
    const double started = seconds();
    std::function<bool()> holds = [&] { return cmp.holds(probe_value(p), reference(target)); };
    try {
      run_updates(limit, &holds);
    } catch (const ScenarioError&) {
      throw ScenarioError("expected " + p.name + " " + w[2] + " " + w[3] + " within " + w[5] + "; after " +
                          format_value(seconds() - started) + " s it is " + format_value(probe_value(p)));
    }
    ++checks_;
    if (out_) {
      std::fprintf(out_, "[%7.1f s] %s %s %s after %.1f s\n", seconds(), p.name.c_str(), w[2].c_str(), w[3].c_str(),
                   seconds() - started);
    }
  }

  const SceneGauge& gauge_named(const std::string& name) {
    const SceneGauge* gauge = scene().find_gauge(name);
    if (!gauge) throw ScenarioError("the panel has no gauge \"" + name + "\"");
    return *gauge;
  }

  const panelhost::ElementView& element(const std::string& gauge, const std::string& index_word) {
    const SceneGauge& g = gauge_named(gauge);
    const auto& views = scene().panel().elements(g.id);
    int index = whole_number(index_word, "element index", 0);
    if (static_cast<std::size_t>(index) >= views.size()) {
      throw ScenarioError(gauge + " has " + std::to_string(views.size()) + " elements; there is no element " +
                          index_word);
    }
    return views[static_cast<std::size_t>(index)];
  }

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

  struct GaugeSize {
    int width;
    int height;
  };

  GaugeSize gauge_size(const SceneGauge& gauge) const {
    return {static_cast<int>(std::lround(gauge.rect.width / gauge.scale_x)),
            static_cast<int>(std::lround(gauge.rect.height / gauge.scale_y))};
  }

  // A point of the panel picture from "X,Y", "GAUGE:X,Y", "AREA" or "AREA+DX,DY".
  std::pair<double, double> point(const std::string& word) {
    auto pair_of = [&](const std::string& text) {
      auto comma = text.find(',');
      if (comma == std::string::npos) throw ScenarioError("expected X,Y in '" + word + "'");
      return std::pair<double, double>{number(text.substr(0, comma), "pixel"), number(text.substr(comma + 1), "pixel")};
    };
    auto colon = word.rfind(':');
    if (colon != std::string::npos) {
      const SceneGauge& gauge = gauge_named(word.substr(0, colon));
      auto [gx, gy] = pair_of(word.substr(colon + 1));
      return scene().to_panel(gauge, gx + 0.5, gy + 0.5);
    }
    if (!word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-')) {
      return pair_of(word);
    }
    auto plus = word.find('+');
    const std::string name = word.substr(0, plus);
    auto it = areas_.find(name);
    if (it == areas_.end()) throw ScenarioError("no area named '" + name + "' (define it with: area NAME GAUGE N)");
    const SceneGauge& gauge = gauge_named(it->second.gauge);
    PixBox box = area_box(gauge, it->second.entry);
    double gx = box.x + box.width / 2.0, gy = box.y + box.height / 2.0;
    if (plus != std::string::npos) {
      auto [dx, dy] = pair_of(word.substr(plus + 1));
      gx = box.x + dx + 0.5;
      gy = box.y + dy + 0.5;
    }
    return scene().to_panel(gauge, gx, gy);
  }

  void press(const std::string& word) {
    auto [x, y] = point(word);
    auto hit = scene().mouse_down(x, y);
    if (!hit.taken) {
      throw ScenarioError("nothing takes a press at " + word + " (panel pixel " + format_value(x) + ", " +
                          format_value(y) + (hit.gauge ? ", gauge " + hit.gauge->name : ", no gauge") + ")");
    }
  }

  void drag(const std::vector<std::string>& w) {
    expect_args(w, 2, 3, "drag POINT POINT [STEPS]");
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

  void expect_event(const std::vector<std::string>& w) {
    expect_args(w, 1, 2, "expect-event ID [VALUE]");
    std::uint32_t id = token_of(w[1]);
    std::optional<double> value;
    if (w.size() > 2) value = number(w[2], "event value");
    const auto& events = scene().panel().key_events();
    std::string seen;
    for (std::size_t i = mark_; i < events.size(); ++i) {
      if (events[i].id != id) continue;
      if (!value || static_cast<double>(events[i].value) == *value) {
        ++checks_;
        return;
      }
      if (seen.size() < 80) seen += (seen.empty() ? "" : ", ") + std::to_string(events[i].value);
    }
    throw ScenarioError("expected key event " + hex(id) + (value ? " with " + w[2] : "") + " since the mark" +
                        (seen.empty() ? ", none was sent" : "; it was sent with " + seen));
  }

  // A value to compare with: a number, or the name of a probe (its value now).
  double reference(const std::string& word) {
    for (const auto& p : probes_) {
      if (p.name == word) return probe_value(p);
    }
    return number(word, "value or probe name");
  }

  void check(double actual, const std::string& op_word, double reference_value, const std::string& value_word,
             const std::string& what) {
    Comparison cmp = comparison(op_word);
    if (!cmp.holds(actual, reference_value)) {
      std::string against = value_word;
      if (format_value(reference_value) != value_word) against += " (" + format_value(reference_value) + ")";
      throw ScenarioError("expected " + what + " " + op_word + " " + against + ", it is " + format_value(actual));
    }
    ++checks_;
  }

  void define_probe(const std::vector<std::string>& w) {
    if (w.size() < 4) throw ScenarioError("expected: probe NAME var|value|text|aircraft|count ...");
    if (csv_) throw ScenarioError("probes are defined before recording starts");
    Probe p;
    p.name = w[1];
    for (char ch : p.name) {
      if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_')) {
        throw ScenarioError("a probe name is letters, digits and '_': '" + p.name + "'");
      }
    }
    if (p.name == "time_s" || p.name == "update" || p.name == "phase") throw ScenarioError("'" + p.name + "' is taken");
    const std::string& kind = w[2];
    if (kind == "var") {
      expect_args(w, 3, 4, "probe NAME var TOKEN [SCALE]");
      p.kind = Probe::Kind::VAR;
      p.token = token_of(w[3]);
      if (w.size() > 4) p.scale = number(w[4], "scale");
    } else if (kind == "value" || kind == "text") {
      expect_args(w, 4, kind == "value" ? 5 : 4, "probe NAME value GAUGE INDEX [SCALE] | probe NAME text GAUGE INDEX");
      p.kind = kind == "value" ? Probe::Kind::VALUE : Probe::Kind::TEXT;
      p.gauge = w[3];
      element(w[3], w[4]);
      p.index = static_cast<std::size_t>(whole_number(w[4], "element index", 0));
      if (w.size() > 5) p.scale = number(w[5], "scale");
    } else if (kind == "aircraft") {
      expect_args(w, 3, 4, "probe NAME aircraft FIELD [SCALE]");
      p.kind = Probe::Kind::AIRCRAFT;
      p.field = w[3];
      aircraft_field(p.field);
      if (w.size() > 4) p.scale = number(w[4], "scale");
    } else if (kind == "count") {
      expect_args(w, 3, 3, "probe NAME count ID");
      p.kind = Probe::Kind::COUNT;
      p.token = token_of(w[3]);
    } else {
      throw ScenarioError("expected a probe kind var, value, text, aircraft or count, got '" + kind + "'");
    }
    for (const auto& other : probes_) {
      if (other.name == p.name) throw ScenarioError("probe '" + p.name + "' is defined already");
    }
    probes_.push_back(p);
  }

  const Probe& probe_named(const std::string& name) const {
    for (const auto& p : probes_) {
      if (p.name == name) return p;
    }
    throw ScenarioError("no probe named '" + name + "'");
  }

  double aircraft_field(const std::string& field) {
    for (const auto& [name, value] : model().sample()) {
      if (name == field) return value;
    }
    std::string names;
    for (const auto& [name, value] : model().sample()) names += (names.empty() ? "" : " ") + name;
    throw ScenarioError("the aircraft has no quantity '" + field + "'; it has: " + names);
  }

  double probe_value(const Probe& p) {
    switch (p.kind) {
      case Probe::Kind::VAR:
        return scene().panel().var(p.token) * p.scale;
      case Probe::Kind::VALUE:
        return scene().panel().elements(gauge_named(p.gauge).id).at(p.index).value * p.scale;
      case Probe::Kind::TEXT: {
        const std::string& text = scene().panel().elements(gauge_named(p.gauge).id).at(p.index).text;
        char* end = nullptr;
        double v = std::strtod(text.c_str(), &end);
        return end != text.c_str() ? v : NAN;
      }
      case Probe::Kind::AIRCRAFT:
        return aircraft_field(p.field) * p.scale;
      case Probe::Kind::COUNT: {
        double n = 0;
        for (const auto& e : scene().panel().key_events()) n += e.id == p.token ? 1 : 0;
        return n;
      }
    }
    return NAN;
  }

  std::string probe_cell(const Probe& p) {
    if (p.kind == Probe::Kind::TEXT) {
      std::string text = scene().panel().elements(gauge_named(p.gauge).id).at(p.index).text;
      std::string cell = "\"";
      for (char ch : text) cell += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      return cell + "\"";
    }
    double v = probe_value(p);
    return std::isfinite(v) ? format_value(v) : "NaN";
  }

  void open_csv() {
    if (csv_) throw ScenarioError("recording has started already");
    scene();
    csv_path_ = options_.output / "flight.csv";
    csv_ = std::make_unique<std::ofstream>(csv_path_);
    if (!*csv_) throw ScenarioError("cannot write " + csv_path_.string());
    *csv_ << "time_s,update,phase";
    for (const auto& p : probes_) *csv_ << "," << p.name;
    *csv_ << "\n";
  }

  void write_row() {
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", seconds());
    *csv_ << time << "," << scene().panel().update_count() << "," << (phases_.empty() ? "" : phases_.back().name);
    for (const auto& p : probes_) *csv_ << "," << probe_cell(p);
    *csv_ << "\n";
  }

  void close_phase() {
    if (!phases_.empty()) phases_.back().end_s = seconds();
  }

  void snapshot(const std::vector<std::string>& w) {
    const std::string& name = w[1];
    for (char ch : name) {
      if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-')) {
        throw ScenarioError("a snapshot name is letters, digits, '_' and '-': '" + name + "'");
      }
    }
    const auto file = options_.output / (name + ".png");
    try {
      scene().write_png(file);
    } catch (const HostError& e) {
      throw ScenarioError(e.what());
    }
    snapshots_.push_back({name + ".png", w.size() > 2 ? join(w, 2) : name, seconds()});
    if (out_) std::fprintf(out_, "[%7.1f s] snapshot %s\n", seconds(), file.string().c_str());
  }

  void define_plot(const std::vector<std::string>& w) {
    if (w.size() < 5) throw ScenarioError("expected: plot NAME TITLE YLABEL PROBE... [| PROBE...]");
    PlotRequest plot;
    plot.name = w[1];
    for (char ch : plot.name) {
      if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-')) {
        throw ScenarioError("a plot name is letters, digits, '_' and '-': '" + plot.name + "'");
      }
    }
    plot.title = w[2];
    plot.y_label = w[3];
    plot.right_label = "on / off";
    bool right = false;
    for (std::size_t i = 4; i < w.size(); ++i) {
      if (w[i] == "|") {
        right = true;
        continue;
      }
      const Probe& p = probe_named(w[i]);
      if (p.kind == Probe::Kind::TEXT) throw ScenarioError("probe '" + p.name + "' holds text; plots take numbers");
      (right ? plot.right : plot.left).push_back(p.name);
    }
    if (plot.left.empty()) throw ScenarioError("a plot needs at least one probe before '|'");
    plots_.push_back(plot);
  }

  void write_events_csv() {
    if (!scene_) return;
    std::ofstream csv(options_.output / "events.csv");
    csv << "time_s,update,lane,id,value,name\n";
    std::map<std::uint32_t, int> lanes;
    for (const auto& e : scene_->panel().key_events()) {
      auto [it, fresh] = lanes.emplace(e.id, static_cast<int>(lanes.size()));
      (void)fresh;
      char row[160];
      std::snprintf(row, sizeof row, "%.3f,%llu,%d,0x%X,%d,",
                    static_cast<double>(e.update) / aircraft::UPDATES_PER_SECOND,
                    static_cast<unsigned long long>(e.update), it->second, e.id, e.value);
      csv << row << "\"" << key_event_name(e.id) << "\"\n";
    }
  }

  void finish(const std::filesystem::path& file, ScenarioResult& result, bool with_report) {
    close_phase();
    if (csv_) {
      csv_->flush();
      csv_.reset();
      result.csv = csv_path_;
    }
    write_events_csv();
    result.phases = phases_;
    for (const auto& shot : snapshots_) result.snapshots.push_back(options_.output / shot.file);

    std::vector<std::string> summary;
    char line[256];
    std::snprintf(line, sizeof line, "%.1f s simulated in %llu panel updates; %d checks held", seconds(),
                  static_cast<unsigned long long>(scene_ ? scene_->panel().update_count() : 0), checks_);
    summary.push_back(line);
    if (scene_) {
      std::map<std::uint32_t, int> counts;
      for (const auto& e : scene_->panel().key_events()) ++counts[e.id];
      std::snprintf(line, sizeof line, "%zu key events of %zu kinds sent by the gauges",
                    scene_->panel().key_events().size(), counts.size());
      summary.push_back(line);
    }
    if (!probes_.empty() && scene_) {
      std::string finals = "at the end:";
      for (const auto& p : probes_) {
        finals += " " + p.name + " " +
                  (p.kind == Probe::Kind::TEXT
                       ? "\"" + scene_->panel().elements(gauge_named(p.gauge).id).at(p.index).text + "\""
                       : format_value(probe_value(p)));
        finals += ";";
      }
      finals.pop_back();
      summary.push_back(finals);
    }
    if (model_ && !model_->unhandled_events().empty()) {
      std::string ignored = "key events the aircraft recorded and ignored:";
      for (const auto& u : model_->unhandled_events()) {
        ignored += " " + hex(u.id) + " (" + std::to_string(u.count) + "x)";
      }
      summary.push_back(ignored);
    }
    if (out_) {
      std::fprintf(out_, "== summary of %s\n", file.string().c_str());
      for (const auto& phase : phases_) {
        std::fprintf(out_, "  phase %-14s %7.1f s .. %7.1f s\n", phase.name.c_str(), phase.start_s, phase.end_s);
      }
      for (const auto& s : summary) std::fprintf(out_, "  %s\n", s.c_str());
    }
    if (with_report && options_.report && !result.csv.empty()) {
      ReportContent content;
      content.title = title_.empty() ? file.stem().string() : title_;
      content.scenario = file.string();
      content.summary = summary;
      content.phases = phases_;
      content.plots = plots_;
      content.snapshots = snapshots_;
      result.report = write_report(options_.output, content);
      if (out_) std::fprintf(out_, "  report: %s\n", result.report.string().c_str());
    }
  }

  const ScenarioOptions& options_;
  std::FILE* out_;
  std::vector<Frame> stack_;
  std::unique_ptr<PanelScene> scene_;
  std::unique_ptr<aircraft::AircraftModel> model_;
  std::map<std::string, NamedArea> areas_;
  std::vector<Probe> probes_;
  std::vector<PlotRequest> plots_;
  std::vector<Snapshot> snapshots_;
  std::vector<ReportPhase> phases_;
  std::string title_;
  std::size_t mark_ = 0;
  int checks_ = 0;
  std::uint64_t record_every_ = 0;
  std::unique_ptr<std::ofstream> csv_;
  std::filesystem::path csv_path_;
};

}  // namespace

ScenarioResult run_scenario(const std::filesystem::path& file, const ScenarioOptions& options, std::FILE* out) {
  Runner runner(options, out);
  return runner.run(file);
}

constexpr const char* FLY_USAGE =
    "usage: panelhost fly SCENARIO [--out DIR] [--gauges DIR]... [--panels DIR]... [--no-report] [--control-word "
    "WORD]\n";

int fly_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  ScenarioOptions options;
  options.progress = err;
  std::optional<std::filesystem::path> scenario;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "--out" || a == "--gauges") && i + 1 < args.size()) {
      if (a == "--out")
        options.output = args[++i];
      else
        options.gauge_folders.emplace_back(args[++i]);
    } else if (a == "--panels" && i + 1 < args.size()) {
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
      std::fprintf(err,
                   "panelhost: unknown option %s\nusage: panelhost fly SCENARIO [--out DIR] [--gauges DIR]... "
                   "[--panels DIR]... [--no-report] [--control-word WORD]\n",
                   a.c_str());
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
  if (options.panel_folders.empty()) {
    if (const char* env = std::getenv("PANELHOST_PANEL_PATH"); env != nullptr) {
      std::string list = env;
      std::size_t start = 0;
      while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) options.panel_folders.emplace_back(list.substr(start, end - start));
        start = end + 1;
      }
    }
  }
  if (options.output.empty()) options.output = std::filesystem::path("flight-output") / scenario->stem();
  ScenarioResult result = run_scenario(*scenario, options, out);
  if (result.status != 0) {
    std::fprintf(err, "panelhost: %s\n", result.failure.c_str());
    return 1;
  }
  return 0;
}

}  // namespace flight
