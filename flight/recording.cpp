/*
 * Parses and reads probes, and keeps one scenario's recording: its probes, the rows of flight.csv
 * and its named phases. The calls come in order: add_probe only while nothing is recording, start
 * once to open the file and write the header, write_row for each row the caller finds due(), and
 * finish to commit the file. write_row uses csv_ with no check, so it may only follow start.
 * begin_phase records a phase and closes the one before it, and each row names the current phase.
 */
#include "recording.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "runtime/values.h"
#include "scenario_words.h"

namespace flight {

namespace {

void expect_words(const std::vector<std::string>& w, std::size_t minimum, std::size_t maximum, const char* usage) {
  // The counts are of words after the keyword: "probe a count 7" has 3.
  if (w.size() - 1 < minimum || w.size() - 1 > maximum) throw ScenarioError(std::string("expected: ") + usage);
}

double optional_scale(const std::vector<std::string>& w, std::size_t at) {
  return w.size() > at ? number(w[at], "scale") : 1.0;
}

}  // namespace

Probe parse_probe(const std::vector<std::string>& w, const ProbeSource& source) {
  if (w.size() < 4) throw ScenarioError("expected: probe NAME var|value|text|aircraft|count ...");
  Probe p;
  p.name = w[1];
  for (char ch : p.name) {
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_')) {
      throw ScenarioError("a probe name is letters, digits and '_': '" + p.name + "'");
    }
  }
  // These names are taken by the first three columns of flight.csv.
  if (p.name == "time_s" || p.name == "update" || p.name == "phase") throw ScenarioError("'" + p.name + "' is taken");
  const std::string& kind = w[2];
  if (kind == "var") {
    expect_words(w, 3, 4, "probe NAME var TOKEN [SCALE]");
    p.kind = Probe::Kind::VAR;
    p.token = token(w[3]);
    p.scale = optional_scale(w, 4);
  } else if (kind == "value" || kind == "text") {
    expect_words(w, 4, kind == "value" ? 5 : 4, "probe NAME value GAUGE INDEX [SCALE] | probe NAME text GAUGE INDEX");
    p.kind = kind == "value" ? Probe::Kind::VALUE : Probe::Kind::TEXT;
    p.gauge = w[3];
    // The index is resolved and checked now, so reads use a plain number.
    p.index = source.element_index(p.gauge, w[4]);
    p.scale = optional_scale(w, 5);
  } else if (kind == "aircraft") {
    expect_words(w, 3, 4, "probe NAME aircraft FIELD [SCALE]");
    p.kind = Probe::Kind::AIRCRAFT;
    p.field = w[3];
    // Called only so that an unknown field, or a missing aircraft, throws here.
    source.aircraft(p.field);
    p.scale = optional_scale(w, 4);
  } else if (kind == "count") {
    expect_words(w, 3, 3, "probe NAME count ID");
    p.kind = Probe::Kind::COUNT;
    p.token = token(w[3]);
  } else {
    throw ScenarioError("expected a probe kind var, value, text, aircraft or count, got '" + kind + "'");
  }
  return p;
}

double probe_value(const Probe& p, const ProbeSource& source) {
  switch (p.kind) {
    case Probe::Kind::VAR:
      return source.var(p.token) * p.scale;
    case Probe::Kind::VALUE:
      return source.element(p.gauge, p.index).value * p.scale;
    case Probe::Kind::TEXT: {
      // As the panel shows it: a blank (failed) readout reads as no number.
      const std::string text(source.element(p.gauge, p.index).shown_text());
      char* end = nullptr;
      double v = std::strtod(text.c_str(), &end);
      // strtod reads the leading number: "  42 %" gives 42, and a blank readout gives NaN.
      return end != text.c_str() ? v : NAN;
    }
    case Probe::Kind::AIRCRAFT:
      return source.aircraft(p.field) * p.scale;
    case Probe::Kind::COUNT:
      return source.event_count(p.token);
  }
  return NAN;
}

namespace {

// Appends the probe's flight.csv cell (see probe_cell).
void append_cell(std::string& out, const Probe& p, const ProbeSource& source) {
  if (p.kind == Probe::Kind::TEXT) {
    out += '"';
    for (char ch : source.element(p.gauge, p.index).text) {
      if (ch == '"') out += '"';
      out += ch;
    }
    out += '"';
    return;
  }
  const double v = probe_value(p, source);
  if (!std::isfinite(v)) {
    out += "NaN";
    return;
  }
  // As panelhost::format_value writes it.
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
  out.append(text, written.ptr);
}

}  // namespace

std::string probe_cell(const Probe& p, const ProbeSource& source) {
  std::string cell;
  append_cell(cell, p, source);
  return cell;
}

void Recording::add_probe(const Probe& probe) {
  if (csv_) throw ScenarioError("probes are defined before recording starts");
  // A second probe with this name would add a column with the same header, and probe() would only
  // ever find the first.
  if (find_probe(probe.name) != nullptr) throw ScenarioError("probe '" + probe.name + "' is defined already");
  probes_.push_back(probe);
}

const Probe* Recording::find_probe(const std::string& name) const {
  for (const auto& p : probes_) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

const Probe& Recording::probe(const std::string& name) const {
  const Probe* p = find_probe(name);
  if (p == nullptr) throw ScenarioError("no probe named '" + name + "'");
  return *p;
}

void Recording::start(const std::filesystem::path& csv, std::uint64_t every) {
  if (csv_) throw ScenarioError("recording has started already");
  // An error from AtomicOutputFile, a std::runtime_error, is rethrown as ScenarioError, the same
  // as every other scenario error.
  try {
    csv_ = std::make_unique<panelhost::AtomicOutputFile>(csv);
  } catch (const std::runtime_error& e) {
    throw ScenarioError(e.what());
  }
  every_ = every;
  // The header order must match write_row's: time_s, update, phase, then the probes in the order
  // they were added.
  csv_->stream() << "time_s,update,phase";
  for (const auto& p : probes_) csv_->stream() << "," << p.name;
  csv_->stream() << "\n";
}

void Recording::write_row(double seconds, std::uint64_t update, const ProbeSource& source) {
  // As "%.3f" writes it, at a fraction of the cost.
  char text[32];
  // row_ is reused, so the string keeps its capacity between rows and does not allocate again for
  // each one.
  std::string& row = row_;
  row.clear();
  // Fixed with 3 decimals: 12.5 s is written "12.500".
  row.append(text, std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 3).ptr);
  row += ',';
  row.append(text, std::to_chars(text, text + sizeof text, update).ptr);
  row += ',';
  // The phase cell is the latest phase begun, and is empty before any phase.
  if (!phases_.empty()) row += phases_.back().name;
  for (const auto& p : probes_) {
    row += ',';
    append_cell(row, p, source);
  }
  row += '\n';
  // Each row goes out in one write.
  csv_->stream().write(row.data(), static_cast<std::streamsize>(row.size()));
}

void Recording::begin_phase(const std::string& name, double seconds) {
  close_phase(seconds);
  // A new phase ends where it starts until it is closed: climb at 10 s then cruise at 70 s gives
  // climb 10 to 70 and cruise 70 to 70.
  phases_.push_back({name, seconds, seconds});
}

void Recording::close_phase(double seconds) {
  if (!phases_.empty()) phases_.back().end_s = seconds;
}

std::filesystem::path Recording::finish() {
  // With nothing started, an empty path tells the caller there is no flight.csv.
  if (!csv_) return {};
  const std::filesystem::path path = csv_->path();
  csv_->commit();
  // After the reset started() is false, and a second finish returns an empty path.
  csv_.reset();
  return path;
}

}  // namespace flight
