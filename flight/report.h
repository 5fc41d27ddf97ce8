// The report page of a scenario run: plots of the flight's time series drawn
// by gnuplot with the modes as step strips under them, the snapshots, a
// summary with a table of the quantities at the end, and what the scenario
// did to the aircraft's world (failures, light) as sections and as marks on
// the time line of every plot, as one HTML page beside them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace flight {

// One plot: probes (columns of flight.csv) drawn as lines, and under them
// one strip per mode, hold or lamp probe (on while its value is not 0) on the
// same time line. A probe with named states (quantity_names.h) gets a strip
// per state.
struct PlotRequest {
  std::string name;  // file name stem: NAME.png
  std::string title;
  std::string y_label;
  std::vector<std::string> lines;
  std::vector<std::string> strips;
};

struct Snapshot {
  std::string file;  // relative to the output folder
  std::string caption;
  double time_s = 0.0;
};

struct ReportPhase {
  std::string name;
  double start_s = 0.0;
  double end_s = 0.0;
};

// A probe at the end of the flight: its value as the console shows it, a
// number or quoted text.
struct EndValue {
  std::string name;
  std::string value;
};

// Something the scenario did to the aircraft or its world, when it did it.
struct ScenarioEvent {
  enum class Kind { FAILURE, REPAIR, LIGHT };
  Kind kind = Kind::FAILURE;
  double time_s = 0.0;
  std::uint64_t update = 0;
  std::string what;  // the failed or repaired key; the light: "day", "dusk" or "night"
};

struct ReportContent {
  std::string title;
  std::string scenario;                        // the scenario file, as given
  std::vector<std::string> summary;            // lines shown at the top
  std::vector<EndValue> end_values;            // shown as a table with units and meanings
  std::vector<ScenarioEvent> scenario_events;  // in time order
  std::vector<ReportPhase> phases;
  std::vector<PlotRequest> plots;
  std::vector<Snapshot> snapshots;
  bool events_plot = true;  // key events over time, from events.csv
};

// Writes plots.gp, has gnuplot draw the pictures in the folder (which holds
// flight.csv and events.csv; the key events' picture and the others drawn
// by two gnuplot processes side by side)
// and writes report.html. Returns the page's path. Throws
// std::runtime_error with one line when gnuplot is missing or fails.
std::filesystem::path write_report(const std::filesystem::path& folder, const ReportContent& content);

// Text for HTML: &, <, >, " escaped.
std::string html_escape(const std::string& text);

// A gnuplot string literal in single quotes ('' doubles a quote).
std::string gnuplot_quote(const std::string& text);

}  // namespace flight
