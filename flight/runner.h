// The runner of one scenario: what it holds while the scenario flies, and its
// commands. Private to flight/; run_scenario (scenario.h) is the way in.
//
// One Runner flies one scenario file and its includes, line by line: each
// line is split into words, looked up in the command table
// (scenario_commands.cpp), checked for its number of arguments and run. A
// command that fails throws ScenarioError; run() puts "FILE:LINE: " in front
// and stops there. Its members are defined by job, a file each:
//
//   scenario.cpp            run(), reading scenario files and includes
//   scenario_commands.cpp   the command table and its dispatch
//   panel_commands.cpp      panel, aircraft, set, run, run-until
//   mouse_commands.cpp      area, click, press, move, release, drag: points
//   check_commands.cpp      mark and the expect-* checks
//   probe_commands.cpp      probes, the time series, phases, plots, title, echo
//   snapshots.cpp           pictures drawn and written on threads of their own
//   flight_summary.cpp      the summary and the report at the end
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "aircraft_model.h"
#include "scene/panel_scene.h"
#include "key_event_log.h"
#include "probes.h"
#include "runtime/values.h"
#include "report.h"
#include "scenario.h"
#include "scenario_words.h"
#include "time_series.h"

namespace flight {

using Words = std::vector<std::string>;
using panelhost::format_value;
using panelhost::hex;
using panelhost::HostError;
using panelhost::PanelScene;
using panelhost::SceneGauge;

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

class Runner {
 public:
  Runner(const ScenarioOptions& options, std::FILE* out);
  ~Runner() { finish_snapshots(); }
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  ScenarioResult run(const std::filesystem::path& file);
  // Waits for every thread the run started (snapshots, lights prepared ahead).
  void end_threads();

 private:
  struct NamedArea {
    std::string gauge;
    int entry = 0;  // 1-based position in the gauge's list
  };
  struct Frame {
    std::filesystem::path file;
    int line = 0;
  };
  struct PendingSnapshot {
    std::thread thread;
    std::atomic<bool> failed{false};  // set by the thread
    std::string failure;              // "FILE:LINE: cannot write picture 'PATH': WHY", once failed
  };

  static std::span<const Command> commands();

  // --- reading the scenario (scenario.cpp)
  std::string where() const;
  std::string read_scenario(const std::filesystem::path& file);
  void run_lines(const std::filesystem::path& file, const std::string& text);
  std::filesystem::path relative(const std::string& path) const;
  void include_command(const Words& w);

  // --- dispatch (scenario_commands.cpp)
  void execute(const Words& w);

  // --- what the commands work on (panel_commands.cpp)
  double seconds() const;
  PanelScene& scene();
  KeyEventLog& events();
  aircraft::AircraftModel& model();
  const SceneGauge& gauge_named(const std::string& name);

  // --- panel, aircraft and running (panel_commands.cpp)
  std::filesystem::path panel_file(const std::string& word) const;
  void panel_command(const Words& w);
  void aircraft_command(const Words& w);
  void new_aircraft(const Words& w);
  void set_command(const Words& w);
  void one_update();
  void run_updates(std::uint64_t count, const std::function<bool()>* until);
  void run_command(const Words& w);
  void run_until_command(const Words& w);

  // --- the mouse (mouse_commands.cpp)
  PixBox area_box(const SceneGauge& gauge, int entry);
  std::pair<double, double> point(const std::string& word);
  void press(const std::string& word);
  void area_command(const Words& w);
  void click_command(const Words& w);
  void press_command(const Words& w);
  void move_command(const Words& w);
  void release_command(const Words& w);
  void drag_command(const Words& w);

  // --- checks (check_commands.cpp)
  double reference(const std::string& word);
  void check(double actual, const std::string& op_word, double reference_value, const std::string& value_word,
             const std::string& what);
  void mark_command(const Words& w);
  void expect_event_command(const Words& w);
  void expect_no_event_command(const Words& w);
  void expect_text_command(const Words& w);
  void expect_value_command(const Words& w);
  void expect_var_command(const Words& w);
  void expect_command(const Words& w);

  // --- probes and the time series (probe_commands.cpp)
  void answer_probes();
  std::size_t element_index(const std::string& gauge, const std::string& index_word);
  const panelhost::ElementView& element(const std::string& gauge, const std::string& index_word);
  double aircraft_field(const std::string& field);
  void probe_command(const Words& w);
  void record_command(const Words& w);
  void phase_command(const Words& w);
  void title_command(const Words& w);
  void plot_command(const Words& w);
  void echo_command(const Words& w);

  // --- snapshots (snapshots.cpp)
  void snapshot_command(const Words& w);
  // The lights the scenario's own `light` lines set, in their order, each
  // once (those of included files are not looked for).
  static std::vector<panelhost::AmbientLight> lights_named(const std::string& text);
  static void wait_for(PendingSnapshot& shot);
  bool snapshot_failed() const;
  std::string finish_snapshots();

  // --- the aircraft's world: ambient light, failed systems (panel_commands.cpp)
  void light_command(const Words& w);
  void fail_command(const Words& w);
  void repair_command(const Words& w);
  void failure(const Words& w, bool failed);
  void world_event(ScenarioEvent::Kind kind, const std::string& what);

  // --- the end of the flight (flight_summary.cpp)
  std::vector<EndValue> end_values();
  std::vector<std::string> summary(const std::vector<EndValue>& end_values);
  void finish(const std::filesystem::path& file, ScenarioResult& result, bool with_report);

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
  TimeSeries series_;
  std::map<std::string, NamedArea> areas_;
  // Aircraft quantities asked for by name, by their place in the row.
  std::unordered_map<std::string, std::size_t> quantity_places_;
  std::vector<PlotRequest> plots_;
  std::vector<Snapshot> snapshots_;
  // Prepared beside the first snapshot's drawing (lights_named).
  std::vector<panelhost::AmbientLight> lights_ahead_;
  // After the scene, which their threads draw: they end first.
  std::vector<std::unique_ptr<PendingSnapshot>> pending_;
  std::string title_;
  int checks_ = 0;
  std::vector<ScenarioEvent> world_events_;  // light, failures, repairs, in time order
};

// The words from `from` on, joined by single blanks.
std::string join_words(const Words& w, std::size_t from);

// Letters, digits and the characters in `extra`: names that become file
// names or CSV columns.
bool is_simple_name(const std::string& name, const char* extra);

}  // namespace flight
