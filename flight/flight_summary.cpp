// The end of a flight: the time series and the key-event log put in place,
// the summary printed, and the report page written from what the scenario
// gathered (see report.h).
#include <cstdio>

#include "runner.h"

namespace flight {

// The probes' values now, as the console and the report show them.
std::vector<EndValue> Runner::end_values() {
  std::vector<EndValue> values;
  for (const auto& p : series_.probes()) {
    if (!scene_) break;
    const bool text = p.kind == Probe::Kind::TEXT;
    values.push_back(
        {p.name, text ? "\"" + source_.element(p.gauge, p.index).text + "\"" : format_value(probe_value(p, source_))});
  }
  return values;
}

// The summary's lines; the end values among them only when they are given
// (the report shows them as a table of their own).
std::vector<std::string> Runner::summary(const std::vector<EndValue>& end_values) {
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

void Runner::finish(const std::filesystem::path& file, ScenarioResult& result, bool with_report) {
  series_.close_phase(seconds());
  result.csv = series_.finish();
  if (events_) events_->finish();
  result.phases = series_.phases();
  for (const auto& shot : snapshots_) result.snapshots.push_back(options_.output / shot.file);

  const std::vector<EndValue> end_values = this->end_values();
  const std::vector<std::string> lines = summary(end_values);
  if (out_) {
    std::fprintf(out_, "== summary of %s\n", file.string().c_str());
    for (const auto& phase : series_.phases()) {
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
    content.phases = series_.phases();
    content.plots = plots_;
    content.snapshots = snapshots_;
    result.report = write_report(options_.output, content);
    if (out_) std::fprintf(out_, "  report: %s\n", result.report.string().c_str());
  }
}

}  // namespace flight
