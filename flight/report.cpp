#include "report.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "runtime/output_file.h"

namespace flight {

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

// Runs gnuplot on the script in the folder without a shell: the folder and
// file names never pass through a command line interpreter.
void run_gnuplot(const std::filesystem::path& folder, const std::string& script) {
  int error_pipe[2];
  if (pipe(error_pipe) != 0) throw std::runtime_error(std::string("cannot start gnuplot: ") + std::strerror(errno));
  pid_t child = fork();
  if (child < 0) throw std::runtime_error(std::string("cannot start gnuplot: ") + std::strerror(errno));
  if (child == 0) {
    close(error_pipe[0]);
    dup2(error_pipe[1], 2);
    if (chdir(folder.c_str()) != 0) _exit(126);
    char program[] = "gnuplot";
    std::string script_arg = script;
    char* argv[] = {program, script_arg.data(), nullptr};
    execvp(program, argv);
    const char message[] = "gnuplot is not installed (Debian package gnuplot-nox)\n";
    ssize_t ignored = write(2, message, sizeof message - 1);
    (void)ignored;
    _exit(127);
  }
  close(error_pipe[1]);
  std::string errors;
  char buffer[512];
  ssize_t n;
  while ((n = read(error_pipe[0], buffer, sizeof buffer)) > 0) errors.append(buffer, static_cast<std::size_t>(n));
  close(error_pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    auto line_end = errors.find_last_not_of("\n");
    errors = line_end == std::string::npos ? "" : errors.substr(0, line_end + 1);
    auto last = errors.rfind('\n');
    if (last != std::string::npos) errors = errors.substr(last + 1);
    throw std::runtime_error("gnuplot failed on " + (folder / script).string() + (errors.empty() ? "" : ": " + errors));
  }
}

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

// The gnuplot script of the report's pictures; each picture goes to its
// file name followed by `suffix`.
std::string plot_script(const ReportContent& content, const std::map<long, std::string>& lanes,
                        const std::string& suffix) {
  std::ostringstream gp;
  gp << "# Written by the scenario runner; run with gnuplot in this folder.\n"
        "set datafile separator ','\n"
        "set terminal pngcairo size 960,360 font 'DejaVu Sans,10' noenhanced\n"
        "set grid\n"
        "set key outside right top\n"
        "set xlabel 'simulated time (s)'\n";
  for (const auto& plot : content.plots) {
    gp << "\nset output " << gnuplot_quote(plot.name + ".png" + suffix) << "\n";
    gp << "set title " << gnuplot_quote(plot.title) << "\n";
    gp << "set ylabel " << gnuplot_quote(plot.y_label) << "\n";
    if (!plot.right.empty()) {
      gp << "set y2label " << gnuplot_quote(plot.right_label) << "\nset y2tics\nset ytics nomirror\n"
         << "set y2range [-0.1:1.6]\n";
    } else {
      gp << "unset y2label\nunset y2tics\nset ytics mirror\n";
    }
    gp << "plot ";
    bool first = true;
    for (const auto& column : plot.left) {
      gp << (first ? "" : ", \\\n     ") << "'flight.csv' using 'time_s':" << gnuplot_quote(column)
         << " with lines lw 2 title " << gnuplot_quote(column);
      first = false;
    }
    for (std::size_t i = 0; i < plot.right.size(); ++i) {
      // Right-axis series are on/off values; each is lifted a little so
      // several of them stay apart.
      gp << (first ? "" : ", \\\n     ") << "'flight.csv' using 'time_s':(column(" << gnuplot_quote(plot.right[i])
         << ")*(1+" << i << "*0.1)) axes x1y2 with steps lw 2 title " << gnuplot_quote(plot.right[i]);
      first = false;
    }
    gp << "\n";
  }
  if (content.events_plot) {
    gp << "\nset output " << gnuplot_quote("key_events.png" + suffix)
       << "\n"
          "set terminal pngcairo size 960,420 font 'DejaVu Sans,10' noenhanced\n"
          "set title 'Key events sent by the gauges'\n"
          "unset y2label\nunset y2tics\nset ytics mirror\n"
          "set ylabel ''\nset key off\nset offsets 0,0,0.5,0.5\n";
    // Each lane's name is given once here rather than read with every event.
    if (!lanes.empty()) {
      gp << "set ytics (";
      bool first = true;
      for (const auto& [lane, name] : lanes) {
        gp << (first ? "" : ", ") << gnuplot_quote(name) << " " << lane;
        first = false;
      }
      gp << ")\nplot 'events.csv' using 'time_s':'lane' with points pt 7 ps 0.6\n";
    } else {
      gp << "set label 1 'no key events' at graph 0.5, graph 0.5 center\n"
            "plot [0:1][0:1] NaN\n";
    }
  }
  return gp.str();
}

// Has gnuplot draw the report's pictures under temporary names and puts
// them in place once all of them are drawn: a failed run leaves none half
// drawn.
void draw_pictures(const std::filesystem::path& folder, const ReportContent& content,
                   const std::map<long, std::string>& lanes) {
  const std::string suffix = ".partial";
  std::vector<std::string> pictures;
  for (const auto& plot : content.plots) pictures.push_back(plot.name + ".png");
  if (content.events_plot) pictures.push_back("key_events.png");
  const std::string script = "plots.gp" + suffix;
  auto remove_partial = [&] {
    std::error_code ignored;
    std::filesystem::remove(folder / script, ignored);
    for (const auto& picture : pictures) std::filesystem::remove(folder / (picture + suffix), ignored);
  };
  try {
    panelhost::write_file_atomically(folder / script, plot_script(content, lanes, suffix));
    run_gnuplot(folder, script);
    for (const auto& picture : pictures) {
      panelhost::put_file_in_place(folder / (picture + suffix), folder / picture, "picture");
    }
  } catch (...) {
    remove_partial();
    throw;
  }
  remove_partial();
}

}  // namespace

std::filesystem::path write_report(const std::filesystem::path& folder, const ReportContent& content) {
  const auto lanes = content.events_plot ? event_lanes(folder / "events.csv") : std::map<long, std::string>{};
  draw_pictures(folder, content, lanes);
  panelhost::write_file_atomically(folder / "plots.gp", plot_script(content, lanes, ""));

  std::ostringstream html;
  html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << html_escape(content.title)
       << "</title>\n"
       << "<style>body{font-family:sans-serif;margin:2em;max-width:1100px;background:#fafafa;color:#222}"
          "table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:3px 8px;text-align:left}"
          "figure{display:inline-block;margin:0 1em 1.5em 0;vertical-align:top}"
          "figure img{max-width:100%;border:1px solid #ccc;background:#fff}"
          "figcaption{font-size:90%;color:#555}</style>\n</head>\n<body>\n";
  html << "<h1>" << html_escape(content.title) << "</h1>\n";
  html << "<p>Scenario <code>" << html_escape(content.scenario) << "</code>. Data: "
       << "<a href=\"flight.csv\">flight.csv</a>, <a href=\"events.csv\">events.csv</a>.</p>\n";
  if (!content.summary.empty()) {
    html << "<h2>Summary</h2>\n<ul>\n";
    for (const auto& line : content.summary) html << "<li>" << html_escape(line) << "</li>\n";
    html << "</ul>\n";
  }
  if (!content.phases.empty()) {
    html << "<h2>Phases</h2>\n<table>\n<tr><th>phase</th><th>from (s)</th><th>to (s)</th><th>duration (s)</th></tr>\n";
    char row[256];
    for (const auto& phase : content.phases) {
      std::snprintf(row, sizeof row, "<td>%.1f</td><td>%.1f</td><td>%.1f</td>", phase.start_s, phase.end_s,
                    phase.end_s - phase.start_s);
      html << "<tr><td>" << html_escape(phase.name) << "</td>" << row << "</tr>\n";
    }
    html << "</table>\n";
  }
  if (!content.plots.empty() || content.events_plot) {
    html << "<h2>Plots</h2>\n";
    for (const auto& plot : content.plots) {
      html << "<figure><img src=\"" << html_escape(plot.name) << ".png\" alt=\"" << html_escape(plot.title)
           << "\"><figcaption>" << html_escape(plot.title) << "</figcaption></figure>\n";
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
      std::snprintf(when, sizeof when, " (t = %.1f s)", shot.time_s);
      html << "<figure><img src=\"" << html_escape(shot.file) << "\" alt=\"" << html_escape(shot.caption)
           << "\"><figcaption>" << html_escape(shot.caption) << when << "</figcaption></figure>\n";
    }
  }
  html << "</body>\n</html>\n";
  const auto page = folder / "report.html";
  panelhost::write_file_atomically(page, html.str());
  return page;
}

}  // namespace flight
