// The flight's time series: the probes a scenario defined, a row of each of
// them every so many updates in flight.csv (time, update, phase, then the
// probes), and the flight's phases. Started by the scenario's `record EVERY`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "probes.h"
#include "report.h"
#include "runtime/output_file.h"

namespace flight {

class TimeSeries {
 public:
  // --- probes, defined before the rows start
  void add_probe(const Probe& probe);
  const Probe* find_probe(const std::string& name) const;
  const Probe& probe(const std::string& name) const;  // ScenarioError when there is none
  const std::vector<Probe>& probes() const { return probes_; }

  // --- flight.csv: time, update, phase, then the probes
  // Starts writing `csv` (in place once finish() is called) with a row every
  // `every` updates; writes the header.
  void start(const std::filesystem::path& csv, std::uint64_t every);
  bool started() const { return csv_ != nullptr; }
  bool due(std::uint64_t update) const { return csv_ && update % every_ == 0; }
  void write_row(double seconds, std::uint64_t update, const ProbeSource& source);

  // --- phases
  void begin_phase(const std::string& name, double seconds);
  void close_phase(double seconds);
  const std::vector<ReportPhase>& phases() const { return phases_; }

  // Puts flight.csv in place; returns its path, or an empty path when the
  // series never started.
  std::filesystem::path finish();

 private:
  std::vector<Probe> probes_;
  std::vector<ReportPhase> phases_;
  std::unique_ptr<panelhost::AtomicOutputFile> csv_;
  std::uint64_t every_ = 0;
  std::string row_;  // the row being written, its room kept from row to row
};

}  // namespace flight
