// The report page: the summary, the quantities at the end with their units
// and meanings, the failures and light changes, the phases, and the
// pictures (report_plots.cpp) and snapshots, as one HTML page.
#include "report.h"

#include <cstdlib>
#include <iterator>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "quantity_names.h"
#include "report_plots.h"
#include "runtime/output_file.h"

namespace flight {

// Escapes the four characters that matter in element text and in the double-quoted attributes this
// page writes; a single quote is left as it is.
std::string html_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// In a gnuplot single-quoted string a quote is doubled: "pilot's view" becomes 'pilot''s view'.
// Line breaks become spaces, so the string stays on one line.
std::string gnuplot_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "''";
    else if (c == '\n' || c == '\r')
      out += ' ';
    else
      out += c;
  }
  return out + "'";
}

namespace {

// The value of a quantity with named states, with its state's name:
// "3 (CRZ)". Any other value as it is.
std::string value_with_state(const std::string& value, const Quantity* quantity) {
  // A name the table does not know keeps its value as it is.
  if (!quantity) return value;
  const auto states = quantity_states(*quantity);
  char* end = nullptr;
  const double number = std::strtod(value.c_str(), &end);
  // Only a whole number inside the state list, filling the whole text, gets a name: with
  // TO|MCT|CLB|CRZ, "3" becomes "3 (CRZ)", while "2.5", "4", "-1", "on" and "" stay as they are.
  // !(number >= 0.0) also turns away NaN.
  if (states.empty() || value.empty() || *end != '\0' || !(number >= 0.0) ||
      number >= static_cast<double>(states.size()) || number != static_cast<double>(static_cast<std::size_t>(number))) {
    return value;
  }
  return value + " (" + states[static_cast<std::size_t>(number)] + ")";
}

// The probes at the end of the flight: quantity, value, unit, meaning; a
// name the quantity table does not know still has its row, with the unit
// and meaning left blank.
std::string end_values_table(const std::vector<EndValue>& values) {
  // With no end values there is no table at all, not an empty one.
  if (values.empty()) return "";
  std::ostringstream html;
  html << "<table class=\"quantities\">\n<caption>At the end of the flight</caption>\n"
          "<tr><th>quantity</th><th>value</th><th>unit</th><th>what it means</th></tr>\n";
  for (const auto& end : values) {
    const Quantity* quantity = find_quantity(end.name);
    // For a name not in the table, find_quantity gives nullptr, and the unit and meaning cells are
    // left empty.
    html << "<tr><td><code>" << html_escape(end.name) << "</code></td><td class=\"value\">"
         << html_escape(value_with_state(end.value, quantity)) << "</td><td>"
         << html_escape(quantity ? quantity->unit : "") << "</td><td>" << html_escape(quantity ? quantity->meaning : "")
         << "</td></tr>\n";
  }
  html << "</table>\n";
  return html.str();
}

// "Failures" when the scenario failed or repaired anything, "Day and night"
// when it changed the light; nothing otherwise.
std::string scenario_event_sections(const std::vector<ScenarioEvent>& events) {
  using Kind = ScenarioEvent::Kind;
  std::ostringstream failures;
  std::ostringstream light;
  char cells[96];
  for (std::size_t i = 0; i < events.size(); ++i) {
    const ScenarioEvent& event = events[i];
    // The update count is cast to unsigned long long to match %llu.
    std::snprintf(cells, sizeof cells, "<td>%.1f</td><td>%llu</td>", event.time_s,
                  static_cast<unsigned long long>(event.update));
    if (event.kind == Kind::LIGHT) {
      light << "<tr>" << cells << "<td>" << html_escape(event.what) << "</td></tr>\n";
      continue;
    }
    // Repair rows leave "lasted" empty.
    std::string lasted;
    if (event.kind == Kind::FAILURE) {
      lasted = "not repaired";
      // A failure pairs with the first later repair with the same text: failed at 12.0 s and
      // repaired at 47.5 s gives "35.5 s". Two failures of the same thing before one repair both
      // measure up to that repair.
      for (std::size_t j = i + 1; j < events.size(); ++j) {
        if (events[j].kind == Kind::REPAIR && events[j].what == event.what) {
          char text[48];
          std::snprintf(text, sizeof text, "%.1f s", events[j].time_s - event.time_s);
          lasted = text;
          break;
        }
      }
    }
    failures << "<tr>" << cells << "<td>" << (event.kind == Kind::FAILURE ? "failed" : "repaired") << "</td><td><code>"
             << html_escape(event.what) << "</code></td><td>" << lasted << "</td></tr>\n";
  }
  std::string html;
  // Each section and its heading appear only when it has rows.
  if (!failures.str().empty()) {
    html +=
        "<h2>Failures</h2>\n<p>Dashed lines on the plots: red where a failure begins, green where it is "
        "repaired.</p>\n<table>\n<tr><th>time (s)</th><th>update</th><th>what happened</th><th>to</th>"
        "<th>lasted</th></tr>\n" +
        failures.str() + "</table>\n";
  }
  if (!light.str().empty()) {
    html +=
        "<h2>Day and night</h2>\n<p>Shaded on the plots: dusk in sand, night in blue.</p>\n<table>\n"
        "<tr><th>time (s)</th><th>update</th><th>light from then on</th></tr>\n" +
        light.str() + "</table>\n";
  }
  return html;
}

}  // namespace

std::filesystem::path write_report(const std::filesystem::path& folder, const ReportContent& content) {
  // The pictures are drawn before the page is built, so the png files its figures name are written
  // first.
  draw_report_pictures(folder, content);

  std::ostringstream html;
  html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << html_escape(content.title)
       << "</title>\n"
       << "<style>body{font-family:sans-serif;margin:2em;max-width:1100px;background:#fafafa;color:#222}"
          "table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:3px 8px;text-align:left}"
          "figure{display:inline-block;margin:0 1em 1.5em 0;vertical-align:top}"
          "figure img{max-width:100%;border:1px solid #ccc;background:#fff}"
          "figcaption{font-size:90%;color:#555}caption{text-align:left;font-weight:bold;padding:4px 0}"
          "td.value{text-align:right;font-variant-numeric:tabular-nums}</style>\n</head>\n<body>\n";
  html << "<h1>" << html_escape(content.title) << "</h1>\n";
  // flight.csv and events.csv are linked by bare name, so the links resolve in the folder that
  // holds report.html.
  html << "<p>Scenario <code>" << html_escape(content.scenario) << "</code>. Data: "
       << "<a href=\"flight.csv\">flight.csv</a>, <a href=\"events.csv\">events.csv</a>.</p>\n";
  // The Summary heading appears when there are summary lines, end values, or both.
  if (!content.summary.empty() || !content.end_values.empty()) {
    html << "<h2>Summary</h2>\n";
    if (!content.summary.empty()) {
      html << "<ul>\n";
      for (const auto& line : content.summary) html << "<li>" << html_escape(line) << "</li>\n";
      html << "</ul>\n";
    }
    html << end_values_table(content.end_values);
  }
  html << scenario_event_sections(content.scenario_events);
  if (!content.phases.empty()) {
    html << "<h2>Phases</h2>\n<table>\n<tr><th>phase</th><th>from (s)</th><th>to (s)</th><th>duration (s)</th></tr>\n";
    char row[256];
    for (const auto& phase : content.phases) {
      // The duration is end_s minus start_s, so a phase whose end was never moved past its start
      // shows 0.0.
      std::snprintf(row, sizeof row, "<td>%.1f</td><td>%.1f</td><td>%.1f</td>", phase.start_s, phase.end_s,
                    phase.end_s - phase.start_s);
      html << "<tr><td>" << html_escape(phase.name) << "</td>" << row << "</tr>\n";
    }
    html << "</table>\n";
  }
  // Each figure below has its own condition, and the Plots heading appears when any of them holds.
  if (!content.plots.empty() || !mode_probes(content).empty() || content.events_plot) {
    html << "<h2>Plots</h2>\n";
    for (const auto& plot : content.plots) {
      // plot_command only accepts plot names of letters, digits, '_' and '-', so the name can be
      // used as the png file name.
      html << "<figure><img src=\"" << html_escape(plot.name) << ".png\" alt=\"" << html_escape(plot.title)
           << "\"><figcaption>" << html_escape(plot.title) << "</figcaption></figure>\n";
    }
    if (!mode_probes(content).empty()) {
      html << "<figure><img src=\"modes.png\" alt=\"modes and holds\"><figcaption>Modes and holds over the flight"
              "</figcaption></figure>\n";
    }
    if (content.events_plot) {
      html << "<figure><img src=\"key_events.png\" alt=\"key events\"><figcaption>Key events sent by the gauges"
              "</figcaption></figure>\n";
    }
  }
  if (!content.snapshots.empty()) {
    html << "<h2>Snapshots</h2>\n";
    char when[64];
    for (const auto& shot : content.snapshots) {
      // The time goes after the escaped caption, as plain text.
      std::snprintf(when, sizeof when, " (t = %.1f s)", shot.time_s);
      html << "<figure><img src=\"" << html_escape(shot.file) << "\" alt=\"" << html_escape(shot.caption)
           << "\"><figcaption>" << html_escape(shot.caption) << when << "</figcaption></figure>\n";
    }
  }
  html << "</body>\n</html>\n";
  // The page is written into the same folder as the pictures, and its path is returned.
  const auto page = folder / "report.html";
  panelhost::write_file_atomically(page, html.str());
  return page;
}

}  // namespace flight
