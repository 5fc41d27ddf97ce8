// Probes and the time series: where the probes read (the panel's elements,
// the aircraft's quantities, the key-event counts), the probe, record and
// phase commands that make flight.csv, and what the report is given (title,
// plot); echo.
#include <cstdio>

#include "runner.h"

namespace flight {

// Each callback goes through scene(), model() or events(), so a probe read before a panel or an
// aircraft exists raises that accessor's ScenarioError. The element callback uses at(), which
// throws std::out_of_range for an index past the gauge's elements.
void Runner::answer_probes() {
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

// Bounds-checks the index against the gauge's element list: for a gauge with 3 elements, "0" to
// "2" pass and "3" raises "GAUGE has 3 elements; there is no element 3".
std::size_t Runner::element_index(const std::string& gauge, const std::string& index_word) {
  const SceneGauge& g = gauge_named(gauge);
  const auto& views = scene().panel().elements(g.id);
  int index = whole_number(index_word, "element index", 0);
  if (static_cast<std::size_t>(index) >= views.size()) {
    throw ScenarioError(gauge + " has " + std::to_string(views.size()) + " elements; there is no element " +
                        index_word);
  }
  return static_cast<std::size_t>(index);
}

const panelhost::ElementView& Runner::element(const std::string& gauge, const std::string& index_word) {
  const std::size_t index = element_index(gauge, index_word);
  return scene().panel().elements(gauge_named(gauge).id)[index];
}

double Runner::aircraft_field(const std::string& field) {
  // model() comes first, so with no aircraft the error names the missing aircraft rather than the
  // field.
  aircraft::AircraftModel& aircraft = model();
  // The index of each known field is kept in quantity_places_, so later reads of that field skip
  // quantity_index; a name it does not know is never stored and reaches the error on every read.
  auto known = quantity_places_.find(field);
  if (known == quantity_places_.end()) {
    if (const auto place = aircraft::AircraftModel::quantity_index(field)) {
      known = quantity_places_.emplace(field, *place).first;
    }
  }
  if (known != quantity_places_.end()) return aircraft.quantity(known->second);
  std::string names;
  // The error lists every name from the aircraft's sample(), separated by spaces.
  for (const auto& [name, value] : model().sample()) names += (names.empty() ? "" : " ") + name;
  throw ScenarioError("the aircraft has no quantity '" + field + "'; it has: " + names);
}

void Runner::probe_command(const Words& w) {
  // flight.csv's header is written when record starts, so a probe added later would have no
  // column.
  if (series_.started()) throw ScenarioError("probes are defined before the time series starts (record EVERY)");
  series_.add_probe(parse_probe(w, source_));
}

void Runner::record_command(const Words& w) {
  const auto every = static_cast<std::uint64_t>(whole_number(w[1], "number of updates", 1));
  if (series_.started()) throw ScenarioError("the time series has started already (record is given once)");
  // Called for its check: with no panel it throws before flight.csv is opened.
  scene();
  series_.start(options_.output / "flight.csv", every);
  // A first row at the current update, so the series begins at the record line and not at the next
  // update the interval makes due.
  series_.write_row(seconds(), scene().panel().update_count(), source_);
}

void Runner::phase_command(const Words& w) {
  series_.begin_phase(w[1], seconds());
  if (out_) std::fprintf(out_, "[%7.1f s] phase %s\n", seconds(), w[1].c_str());
}

void Runner::title_command(const Words& w) { title_ = join_words(w, 1); }

void Runner::plot_command(const Words& w) {
  PlotRequest plot;
  plot.name = w[1];
  if (!is_simple_name(plot.name, "_-")) {
    throw ScenarioError("a plot name is letters, digits, '_' and '-': '" + plot.name + "'");
  }
  plot.title = w[2];
  plot.y_label = w[3];
  bool right = false;
  // Words after the title and y label are probe names; a "|" sends the rest to strips. "plot p T Y
  // a b | c" puts a and b in lines and c in strips.
  for (std::size_t i = 4; i < w.size(); ++i) {
    if (w[i] == "|") {
      right = true;
      continue;
    }
    const Probe& p = series_.probe(w[i]);
    if (p.kind == Probe::Kind::TEXT) throw ScenarioError("probe '" + p.name + "' holds text; plots take numbers");
    (right ? plot.strips : plot.lines).push_back(p.name);
  }
  // The check is on lines only, so "plot p T Y | c" is refused.
  if (plot.lines.empty()) throw ScenarioError("a plot needs at least one probe before '|'");
  plots_.push_back(plot);
}

void Runner::echo_command(const Words& w) {
  if (out_) std::fprintf(out_, "%s\n", join_words(w, 1).c_str());
}

}  // namespace flight
