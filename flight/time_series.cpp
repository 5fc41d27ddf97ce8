/*
 * Keeps the scenario's probes, its phases and the flight.csv writer, and the calls must come in
 * order. Probes are added first. start then writes the header from them, which fixes the columns.
 * due and write_row then add one row per due update, with the current phase in the third column.
 * finish puts the file in place.
 */
#include "time_series.h"

#include <charconv>

#include "scenario_words.h"

namespace flight {

void TimeSeries::add_probe(const Probe& probe) {
  // Once the header is written, the columns are fixed, so a later probe could have no column.
  if (csv_) throw ScenarioError("probes are defined before the time series starts (record EVERY)");
  // Rejecting duplicates keeps every name lookup unambiguous.
  if (find_probe(probe.name) != nullptr) throw ScenarioError("probe '" + probe.name + "' is defined already");
  probes_.push_back(probe);
}

const Probe* TimeSeries::find_probe(const std::string& name) const {
  // The pointer returned points into probes_. It stays valid only while no probe is added, because
  // push_back may reallocate.
  for (const auto& p : probes_) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

const Probe& TimeSeries::probe(const std::string& name) const {
  const Probe* p = find_probe(name);
  if (p == nullptr) throw ScenarioError("no probe named '" + name + "'");
  return *p;
}

void TimeSeries::start(const std::filesystem::path& csv, std::uint64_t every) {
  // A second record would open a second file over the same columns.
  if (csv_) throw ScenarioError("the time series has started already (record is given once)");
  try {
    // If the constructor throws, csv_ stays null and started() stays false.
    csv_ = std::make_unique<panelhost::AtomicOutputFile>(csv);
  } catch (const std::runtime_error& e) {
    throw ScenarioError(e.what());
  }
  // `every` must be at least 1, because due divides the update number by it.
  every_ = every;
  csv_->stream() << "time_s,update,phase";
  for (const auto& p : probes_) csv_->stream() << "," << p.name;
  csv_->stream() << "\n";
}

void TimeSeries::write_row(double seconds, std::uint64_t update, const ProbeSource& source) {
  // As "%.3f" writes it, at a fraction of the cost.
  char text[32];
  std::string& row = row_;
  row.clear();
  // to_chars writes into text and returns the end of what it wrote, so only those characters are
  // appended. No terminator and no locale are involved.
  row.append(text, std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 3).ptr);
  row += ',';
  row.append(text, std::to_chars(text, text + sizeof text, update).ptr);
  row += ',';
  // Rows written before any phase have an empty phase cell. For example, seconds 5, update 90 and
  // phase "climb" give "5.000,90,climb" and then the probe cells.
  if (!phases_.empty()) row += phases_.back().name;
  for (const auto& p : probes_) {
    row += ',';
    append_probe_cell(row, p, source);
  }
  row += '\n';
  csv_->stream().write(row.data(), static_cast<std::streamsize>(row.size()));
}

void TimeSeries::begin_phase(const std::string& name, double seconds) {
  // The previous phase ends exactly where the new one starts. The new phase's end starts equal to
  // its start and is moved on by close_phase. For example, phases begun at 10 and at 25 make the
  // first span 10 to 25.
  close_phase(seconds);
  phases_.push_back({name, seconds, seconds});
}

void TimeSeries::close_phase(double seconds) {
  if (!phases_.empty()) phases_.back().end_s = seconds;
}

std::filesystem::path TimeSeries::finish() {
  if (!csv_) return {};
  // The path is taken before reset destroys the writer. After finish, started() is false again.
  const std::filesystem::path path = csv_->path();
  csv_->commit();
  csv_.reset();
  return path;
}

}  // namespace flight
