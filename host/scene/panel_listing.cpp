/*
 * Builds the text listing of a panel scene. Gauges and placeholders are gathered into one list of
 * rows and sorted by window index and file line. The rows are written under a summary line and a
 * column header, and the name column is as wide as the longest escaped name.
 */
#include "scene/panel_listing.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "runtime/input_file.h"

namespace panelhost {

namespace {

// counted(1, "gauge", "gauges") gives "1 gauge", and a count of 0 gives "0 gauges".
std::string counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string format_panel_listing(const PanelScene& scene) {
  struct Row {
    std::size_t window;
    int line;
    std::string gauge;
    PanelRect rect;
    std::string note;
  };
  std::vector<Row> rows;
  for (const SceneGauge& gauge : scene.gauges()) {
    rows.push_back({gauge.window, gauge.line, escaped(gauge.module + "!" + gauge.name), gauge.rect, ""});
  }
  for (const ScenePlaceholder& placeholder : scene.placeholders()) {
    rows.push_back({placeholder.window, placeholder.line, escaped(placeholder.module + "!" + placeholder.name),
                    placeholder.rect, placeholder.sized ? "placeholder" : "placeholder, size unknown"});
  }
  // Rows are sorted by the window's index in the scene's window list, not by its number.
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return std::tie(a.window, a.line) < std::tie(b.window, b.line); });
  // At least 5 characters wide, so that the "gauge" heading still fits when every name is shorter.
  std::size_t width = 5;
  for (const Row& row : rows) width = std::max(width, row.gauge.size());

  std::string text = "panel: " + std::to_string(scene.width()) + " x " + std::to_string(scene.height()) + " pixels, " +
                     counted(scene.windows().size(), "window", "windows") + ", " +
                     counted(scene.gauges().size(), "gauge", "gauges") + ", " +
                     counted(scene.placeholders().size(), "placeholder", "placeholders") + "\n";
  char buffer[160];
  const int w = static_cast<int>(width);
  std::snprintf(buffer, sizeof buffer, "%-6s  %5s  %-*s  %5s  %5s  %5s  %6s\n", "window", "line", w, "gauge", "x", "y",
                "width", "height");
  text += buffer;
  for (const Row& row : rows) {
    const SceneWindow& window = scene.windows()[row.window];
    std::string note = row.note;
    // Both notes are joined, giving for example "placeholder, hidden".
    if (!window.visible) note = note.empty() ? "hidden" : note + ", hidden";
    std::snprintf(buffer, sizeof buffer, "%-6d  %5d  ", window.number, row.line);
    text += buffer;
    // The name is appended directly instead of going through the fixed buffer, and it is padded
    // with spaces to the column width.
    text += row.gauge + std::string(width - row.gauge.size(), ' ');
    // With %.0f each coordinate is rounded to a whole pixel, so 15.5 is printed as 16
    // (round-half-even) and 16.6 as 17.
    std::snprintf(buffer, sizeof buffer, "  %5.0f  %5.0f  %5.0f  %6.0f", row.rect.x, row.rect.y, row.rect.width,
                  row.rect.height);
    text += buffer;
    text += note.empty() ? "\n" : "  " + note + "\n";
  }
  return text;
}

}  // namespace panelhost
