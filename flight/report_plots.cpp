// The report's pictures: gnuplot scripts of the flight's time series (lines
// with mode strips under them on one time line, the modes of the whole
// flight, the key events), drawn in the output folder and kept there as
// plots.gp.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

#include "gnuplot.h"
#include "quantity_names.h"
#include "report_plots.h"
#include "runtime/output_file.h"

namespace flight {

// The mode strips of the whole flight: every numeric probe the quantity
// table knows as a mode, hold or lamp.
std::vector<std::string> mode_probes(const ReportContent& content) {
  std::vector<std::string> probes;
  for (const auto& end : content.end_values) {
    const Quantity* quantity = find_quantity(end.name);
    const bool text = !end.value.empty() && end.value.front() == '"';
    if (quantity && *quantity->states != '\0' && !text) probes.push_back(end.name);
  }
  return probes;
}

namespace {

// The lanes of events.csv (time_s,update,lane,id,value,"name") and their
// names, read once.
std::map<long, std::string> event_lanes(const std::filesystem::path& events_csv) {
  std::map<long, std::string> lanes;
  std::ifstream in(events_csv);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::size_t at = 0;
    for (int field = 0; field < 2 && at != std::string::npos; ++field) at = line.find(',', at + 1);
    if (at == std::string::npos) continue;
    char* end = nullptr;
    const long lane = std::strtol(line.c_str() + at + 1, &end, 10);
    if (end == line.c_str() + at + 1 || lanes.count(lane) != 0) continue;
    const std::size_t open = line.find('"');
    if (open == std::string::npos) continue;
    std::string name;
    for (std::size_t i = open + 1; i < line.size(); ++i) {
      if (line[i] == '"') {
        if (i + 1 < line.size() && line[i + 1] == '"') {
          name += '"';
          ++i;
          continue;
        }
        break;
      }
      name += line[i];
    }
    lanes.emplace(lane, name);
  }
  return lanes;
}

// The columns of a CSV file by the names in its first line, numbered from 1
// as gnuplot numbers them.
using Columns = std::map<std::string, int>;

Columns csv_columns(const std::filesystem::path& csv) {
  Columns columns;
  std::ifstream in(csv);
  std::string header;
  std::getline(in, header);
  std::size_t start = 0;
  for (int number = 1; start <= header.size(); ++number) {
    std::size_t end = header.find(',', start);
    if (end == std::string::npos) end = header.size();
    columns.emplace(header.substr(start, end - start), number);
    start = end + 1;
  }
  return columns;
}

// A column in a `using` clause: by its number where the file's header names
// it, else by its name (for gnuplot to report). gnuplot reads a numbered
// column as it stands, where a named one is an expression it evaluates for
// every row, setting up and taking down its arithmetic-error handler with
// two system calls each time: for the demonstration flight's key events
// (15,655 rows) about half of that picture's time.
std::string column(const Columns& columns, const std::string& name) {
  const auto found = columns.find(name);
  return found != columns.end() ? std::to_string(found->second) : gnuplot_quote(name);
}

// One strip under a plot: a probe on while its value is not 0, or while it
// equals one of its named states.
struct StripRow {
  std::string column;
  std::string label;
  int state = -1;  // -1: on while not 0
};

std::vector<StripRow> strip_rows(const std::vector<std::string>& probes) {
  std::vector<StripRow> rows;
  for (const auto& probe : probes) {
    const Quantity* quantity = find_quantity(probe);
    const auto states = quantity ? quantity_states(*quantity) : std::vector<std::string>{};
    if (states.size() <= 2) {
      rows.push_back({probe, probe, -1});
      continue;
    }
    for (std::size_t k = 0; k < states.size(); ++k)
      rows.push_back({probe, probe + " " + states[k], static_cast<int>(k)});
  }
  return rows;
}

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

const char* const STRIP_COLOURS[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#9467bd",
                                     "#8c564b", "#e377c2", "#17becf", "#7f7f7f"};
const char* const FAILURE_COLOUR = "#d62728";
const char* const REPAIR_COLOUR = "#2ca02c";

// The scenario's events on the time line of a picture: failures and repairs
// as dashed lines, dusk and night as shaded spans behind the data. Labels
// name them on the pictures that carry the title.
std::string time_marks(const std::vector<ScenarioEvent>& events, bool labels) {
  std::ostringstream gp;
  int arrow = 0;
  int label = 0;
  int object = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const ScenarioEvent& event = events[i];
    const std::string at = seconds_text(event.time_s);
    if (event.kind == ScenarioEvent::Kind::LIGHT) {
      if (event.what == "day") continue;
      std::string until = "graph 1";
      for (std::size_t j = i + 1; j < events.size(); ++j) {
        if (events[j].kind == ScenarioEvent::Kind::LIGHT) {
          until = "first " + seconds_text(events[j].time_s);
          break;
        }
      }
      const char* shade = event.what == "night" ? "#c8d0e0" : "#e6e0d0";
      gp << "set object " << ++object << " rect from first " << at << ", graph 0 to " << until
         << ", graph 1 behind fc rgb '" << shade << "' fs solid 1.0 noborder\n";
      if (labels) {
        gp << "set label " << ++label << " " << gnuplot_quote(event.what) << " at first " << at
           << ", graph 0.02 left offset char 0.5,0 font ',8' tc rgb '#405070'\n";
      }
      continue;
    }
    const bool failure = event.kind == ScenarioEvent::Kind::FAILURE;
    const char* colour = failure ? FAILURE_COLOUR : REPAIR_COLOUR;
    gp << "set arrow " << ++arrow << " from first " << at << ", graph 0 to first " << at
       << ", graph 1 nohead front lw 1.5 dt 2 lc rgb '" << colour << "'\n";
    if (labels) {
      gp << "set label " << ++label << " " << gnuplot_quote((failure ? "fail " : "repair ") + event.what)
         << " at first " << at << ", graph 0.98 right rotate by 90 offset char -1.3,0 front font ',8' tc rgb '"
         << colour << "'\n";
    }
  }
  return gp.str();
}

// What every picture starts from: `reset` clears what the picture before
// set (margins, ranges, marks), but not the terminal.
std::string picture_start(const std::string& file, int height) {
  std::ostringstream gp;
  gp << "\nreset\n"
        "set terminal pngcairo size 960,"
     << height
     << " font 'DejaVu Sans,10' noenhanced\n"
        "set output "
     << gnuplot_quote(file)
     << "\n"
        "set datafile separator ','\n"
        // The first line names the columns; data are read by number.
        "set datafile columnheaders\n"
        "set grid\n"
        "set key outside right top\n"
        "set xlabel 'simulated time (s)'\n"
        // The same margins in every picture: their time lines stand one
        // above the other on the page.
        "set lmargin at screen 0.13\n"
        "set rmargin at screen 0.80\n";
  return gp.str();
}

// The strips panel: one row per strip, the first at the top, each a band
// filled while it is on and a step line along its foot while it is off.
std::string strips_plot(const std::vector<StripRow>& rows, const Columns& columns) {
  std::ostringstream gp;
  const std::size_t n = rows.size();
  gp << "set yrange [0:" << n << "]\nset ytics scale 0 (";
  for (std::size_t i = 0; i < n; ++i) {
    gp << (i == 0 ? "" : ", ") << gnuplot_quote(rows[i].label) << " " << (n - 1 - i) << ".5";
  }
  gp << ")\nset grid xtics noytics\nunset ylabel\nset key off\nset style fill solid 0.55 noborder\nplot ";
  for (std::size_t i = 0; i < n; ++i) {
    const StripRow& row = rows[i];
    const std::string foot = std::to_string(n - 1 - i) + ".15";
    const std::string on = row.state < 0 ? "v == v && v != 0" : "v == " + std::to_string(row.state);
    const std::string y = "(v = column(" + gnuplot_quote(row.column) + "), " + foot + " + 0.7 * (" + on + "))";
    const std::string colour = STRIP_COLOURS[i % std::size(STRIP_COLOURS)];
    gp << (i == 0 ? "" : ", \\\n     ") << "'flight.csv' using " << column(columns, "time_s") << ":" << y
       << " with fillsteps above y=" << foot << " lc rgb '" << colour << "', \\\n     '' using "
       << column(columns, "time_s") << ":" << y << " with steps lw 1 lc rgb '" << colour << "'";
  }
  gp << "\n";
  return gp.str();
}

// A picture of lines with strips under it on the same time line (multiplot:
// the strips take the x range the lines were drawn with), or of the strips
// alone when there are no lines.
void lines_and_strips(std::ostringstream& gp, const Columns& columns, const std::string& file, const std::string& title,
                      const std::string& y_label, const std::vector<std::string>& lines,
                      const std::vector<StripRow>& rows, const std::vector<ScenarioEvent>& events) {
  constexpr int LINES_HEIGHT = 330;
  constexpr int ROW_HEIGHT = 22;
  constexpr int STRIPS_FOOT = 48;  // time tics and their label
  constexpr int TITLE_HEIGHT = 36;
  const int strips_height = rows.empty() ? 0 : static_cast<int>(rows.size()) * ROW_HEIGHT + STRIPS_FOOT;
  // Lines alone keep the page's 960 x 360; strips add their rows and the
  // time axis under the lines, or under the title when there are no lines.
  const int height = rows.empty() ? 360 : (lines.empty() ? TITLE_HEIGHT : LINES_HEIGHT) + strips_height;
  auto screen = [&](int pixels) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(pixels) / height);
    return std::string(text);
  };
  gp << picture_start(file, height);
  gp << "set title " << gnuplot_quote(title) << "\n";
  if (rows.empty()) {
    gp << "set ylabel " << gnuplot_quote(y_label) << "\n" << time_marks(events, true) << "plot ";
  } else {
    gp << "set multiplot\n";
    if (!lines.empty()) {
      gp << "set tmargin at screen " << screen(height - TITLE_HEIGHT) << "\nset bmargin at screen "
         << screen(strips_height + 6) << "\nset format x ''\nunset xlabel\nset ylabel " << gnuplot_quote(y_label)
         << "\n"
         << time_marks(events, true) << "plot ";
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    gp << (i == 0 ? "" : ", \\\n     ") << "'flight.csv' using " << column(columns, "time_s") << ":"
       << column(columns, lines[i]) << " with lines lw 2 title " << gnuplot_quote(lines[i]);
  }
  if (!lines.empty()) gp << "\n";
  if (rows.empty()) return;
  if (!lines.empty()) {
    gp << "set xrange [GPVAL_X_MIN:GPVAL_X_MAX]\nunset title\nunset label\nunset arrow\nunset object\n"
          "set format x '% h'\nset xlabel 'simulated time (s)'\n";
  }
  gp << "set tmargin at screen " << screen(strips_height - (lines.empty() ? 0 : 6)) << "\nset bmargin at screen "
     << screen(STRIPS_FOOT) << "\n"
     << time_marks(events, lines.empty()) << strips_plot(rows, columns) << "unset multiplot\n";
}

// What the scripts need of the data files: their columns, and the lanes of
// the key events with their names.
struct DataFiles {
  Columns flight;
  Columns events;
  std::map<long, std::string> lanes;
};

// The gnuplot scripts of the report's pictures, one a picture, each standing
// alone; each picture goes to its file name followed by `suffix`.
struct PictureScript {
  std::string picture;  // its file name
  std::string script;
};

std::vector<PictureScript> picture_scripts(const ReportContent& content, const DataFiles& files,
                                           const std::string& suffix) {
  std::vector<PictureScript> pictures;
  for (const auto& plot : content.plots) {
    std::ostringstream gp;
    lines_and_strips(gp, files.flight, plot.name + ".png" + suffix, plot.title, plot.y_label, plot.lines,
                     strip_rows(plot.strips), content.scenario_events);
    pictures.push_back({plot.name + ".png", gp.str()});
  }
  const auto modes = mode_probes(content);
  if (!modes.empty()) {
    std::ostringstream gp;
    lines_and_strips(gp, files.flight, "modes.png" + suffix, "Modes and holds over the flight", "", {},
                     strip_rows(modes), content.scenario_events);
    pictures.push_back({"modes.png", gp.str()});
  }
  if (content.events_plot) {
    std::ostringstream gp;
    gp << picture_start("key_events.png" + suffix, 420)
       << "set title 'Key events sent by the gauges'\n"
          "set ylabel ''\nset key off\nset offsets 0,0,0.5,0.5\n"
       << time_marks(content.scenario_events, true);
    // Each lane's name is given once here rather than read with every event.
    if (!files.lanes.empty()) {
      gp << "set ytics (";
      bool first = true;
      for (const auto& [lane, name] : files.lanes) {
        gp << (first ? "" : ", ") << gnuplot_quote(name) << " " << lane;
        first = false;
      }
      gp << ")\nplot 'events.csv' using " << column(files.events, "time_s") << ":" << column(files.events, "lane")
         << " with points pt 7 ps 0.6\n";
    } else {
      gp << "set label 1 'no key events' at graph 0.5, graph 0.5 center\n"
            "plot [0:1][0:1] NaN\n";
    }
    pictures.push_back({"key_events.png", gp.str()});
  }
  return pictures;
}

// The report's pictures in one script, as plots.gp keeps them for a reader.
std::string plot_script(const std::vector<PictureScript>& pictures) {
  std::string script = "# Written by the scenario runner; run with gnuplot in this folder.\n";
  for (const auto& picture : pictures) script += picture.script;
  return script;
}

// Has gnuplot draw the report's pictures under temporary names and puts
// them in place once all of them are drawn: a failed run leaves none half
// drawn. The key-event picture (a point for every event: 15,655 in the
// demonstration flight, as long to draw as all the other pictures together)
// is drawn by a gnuplot process of its own beside one for the others. A
// process for every picture was tried: each start costs gnuplot's set-up
// again, and on a busy machine the seven took twice the processor time of
// one and longer than it to finish.
void draw_pictures(const std::filesystem::path& folder, const ReportContent& content, const DataFiles& files) {
  const std::string suffix = ".partial";
  const std::vector<PictureScript> pictures = picture_scripts(content, files, suffix);
  const std::string header = "# Written by the scenario runner; run with gnuplot in this folder.\n";
  std::string others = header;
  std::string events = header;
  for (const auto& picture : pictures) (picture.picture == "key_events.png" ? events : others) += picture.script;
  std::vector<std::string> scripts;
  if (others.size() > header.size()) scripts.push_back("plots.1.gp" + suffix);
  if (events.size() > header.size()) scripts.push_back("plots.2.gp" + suffix);
  auto remove_partial = [&] {
    std::error_code ignored;
    for (const auto& script : scripts) std::filesystem::remove(folder / script, ignored);
    for (const auto& picture : pictures) std::filesystem::remove(folder / (picture.picture + suffix), ignored);
  };
  try {
    for (const auto& script : scripts) {
      panelhost::write_file_atomically(folder / script, script.starts_with("plots.1.") ? others : events);
    }
    run_gnuplot(folder, scripts);
    for (const auto& picture : pictures) {
      panelhost::put_file_in_place(folder / (picture.picture + suffix), folder / picture.picture, "picture");
    }
  } catch (...) {
    remove_partial();
    throw;
  }
  remove_partial();
}

}  // namespace

void draw_report_pictures(const std::filesystem::path& folder, const ReportContent& content) {
  DataFiles files;
  files.flight = csv_columns(folder / "flight.csv");
  if (content.events_plot) {
    files.events = csv_columns(folder / "events.csv");
    files.lanes = event_lanes(folder / "events.csv");
  }
  draw_pictures(folder, content, files);
  panelhost::write_file_atomically(folder / "plots.gp", plot_script(picture_scripts(content, files, "")));
}

}  // namespace flight
