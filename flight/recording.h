// What a scenario records: probes (named quantities read from the panel, the
// aircraft or the key events), the rows of flight.csv, and the flight's
// phases.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report.h"
#include "runtime/output_file.h"
#include "runtime/panel.h"

namespace flight {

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

// Where probe values come from; the scenario runner answers for its panel,
// its aircraft and its key-event log. Each throws ScenarioError when the
// thing asked for is not there.
struct ProbeSource {
  std::function<double(std::uint32_t token)> var;
  std::function<const panelhost::ElementView&(const std::string& gauge, std::size_t index)> element;
  std::function<double(const std::string& field)> aircraft;
  std::function<double(std::uint32_t id)> event_count;
  // The index of element INDEX_WORD of the gauge, checked to exist.
  std::function<std::size_t(const std::string& gauge, const std::string& index_word)> element_index;
};

// A probe from the words of a `probe` line ("probe NAME KIND ..."); asks
// `source` that its gauge element or aircraft quantity exists.
Probe parse_probe(const std::vector<std::string>& words, const ProbeSource& source);

double probe_value(const Probe& probe, const ProbeSource& source);
// The probe's flight.csv cell: a number, "NaN", or quoted text.
std::string probe_cell(const Probe& probe, const ProbeSource& source);

class Recording {
 public:
  // --- probes, defined before recording starts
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

  // Puts flight.csv in place; returns its path, or an empty path when
  // nothing was recorded.
  std::filesystem::path finish();

 private:
  std::vector<Probe> probes_;
  std::vector<ReportPhase> phases_;
  std::unique_ptr<panelhost::AtomicOutputFile> csv_;
  std::uint64_t every_ = 0;
  std::string row_;  // the row being written, its room kept from row to row
};

}  // namespace flight
