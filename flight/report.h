// The report page of a scenario run: plots of the flight's time series drawn
// by gnuplot, the snapshots, and a summary, as one HTML page beside them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace flight {

// One plot: probes (columns of flight.csv) on the left axis drawn as lines,
// and optional probes on a right axis drawn as steps (modes, lamps).
struct PlotRequest {
  std::string name;  // file name stem: NAME.png
  std::string title;
  std::string y_label;
  std::vector<std::string> left;
  std::vector<std::string> right;
  std::string right_label;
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

struct ReportContent {
  std::string title;
  std::string scenario;              // the scenario file, as given
  std::vector<std::string> summary;  // lines shown at the top
  std::vector<ReportPhase> phases;
  std::vector<PlotRequest> plots;
  std::vector<Snapshot> snapshots;
  bool events_plot = true;  // key events over time, from events.csv
};

// Writes plots.gp, runs gnuplot in the folder (which holds flight.csv and
// events.csv) and writes report.html. Returns the page's path. Throws
// std::runtime_error with one line when gnuplot is missing or fails.
std::filesystem::path write_report(const std::filesystem::path& folder, const ReportContent& content);

// Text for HTML: &, <, >, " escaped.
std::string html_escape(const std::string& text);

// A gnuplot string literal in single quotes ('' doubles a quote).
std::string gnuplot_quote(const std::string& text);

}  // namespace flight
