/*
 * Loads a module on its own and turns each gauge header into a GaugeSummary, then renders the
 * summaries as text. format_inventory prints one row per gauge. format_mouse_areas prints one row
 * per parent or child area. Both pad columns to the widest cell plus two spaces.
 */
#include "runtime/inventory.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "runtime/meanings.h"
#include "runtime/panel.h"

namespace panelhost {

std::vector<GaugeSummary> inspect_module(const std::string& path) {
  // The module is loaded into a panel of its own, and every value the rows need is copied out of
  // its records.
  Panel panel;
  const ModuleInfo& module = panel.module(panel.load_module(path));
  std::vector<GaugeSummary> rows;
  for (GaugeHeader* gauge : module.gauges) {
    GaugeSummary row;
    row.name = gauge->name != nullptr ? gauge->name : "";
    row.version = gauge->version;
    row.size_mm = gauge->size_mm;
    // The root bitmap is the first element's; it stays 0 for a gauge without elements.
    if (gauge->elements != nullptr && gauge->elements[0] != nullptr) {
      row.root_bitmap = gauge->elements[0]->bitmap_id;
    }
    row.elements = element_tree(gauge).size();
    row.mouse_areas = mouse_area_count(gauge->mouse_areas);
    row.gauge_callback = gauge->gauge_callback != nullptr;
    // Only a list that opens with a parent area gives the gauge a help id.
    if (gauge->mouse_areas != nullptr && gauge->mouse_areas[0].kind == AREA_PARENT) {
      row.help_id = gauge->mouse_areas[0].help_id;
    }
    for (std::size_t i = 0; i < row.mouse_areas; ++i) {
      const MouseArea& area = gauge->mouse_areas[i];
      // Each entry keeps only its kind, box, cursor and help id; its other fields stay
      // value-initialized.
      row.areas.push_back({.kind = area.kind, .box = area.box, .cursor = area.cursor, .help_id = area.help_id});
    }
    rows.push_back(row);
  }
  return rows;
}

namespace {
std::string hex(std::uint32_t value) {
  // Zero prints as "0" rather than "0x0"; other values print in uppercase hex, so 43857 becomes
  // "0xAB51".
  if (value == 0) return "0";
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}
}  // namespace

namespace {

template <std::size_t N>
std::string aligned(const std::vector<std::array<std::string, N>>& table) {
  std::array<std::size_t, N> widths{};
  for (const auto& row : table) {
    // Each column is as wide as its widest cell, heading included.
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string out;
  for (const auto& row : table) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // Every cell but the last is padded to its column's width plus two spaces: a cell "ab" in a
      // column 5 wide gets 5 spaces.
      if (c + 1 < row.size()) line += std::string(widths[c] - row[c].size() + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace

std::string format_mouse_areas(const std::vector<GaugeSummary>& gauges) {
  using Row = std::array<std::string, 7>;
  std::vector<Row> table;
  table.push_back({"gauge", "area", "kind", "box x,y w x h", "cursor", "help id", "help"});
  for (const GaugeSummary& g : gauges) {
    // The entry number counts every entry of the list, so skipped closing entries still advance it
    // and the printed numbers can jump.
    for (std::size_t i = 0; i < g.areas.size(); ++i) {
      const MouseArea& area = g.areas[i];
      if (area.kind != AREA_PARENT && area.kind != AREA_CHILD) continue;
      const PixBox& box = area.box;
      table.push_back({g.name, std::to_string(i + 1), area.kind == AREA_PARENT ? "parent" : "child",
                       std::to_string(box.x) + "," + std::to_string(box.y) + " " + std::to_string(box.width) + "x" +
                           std::to_string(box.height),
                       cursor_name(area.cursor), hex(area.help_id), std::string(area_help(g.areas.data(), i))});
    }
  }
  return aligned(table);
}

std::string format_inventory(const std::vector<GaugeSummary>& gauges) {
  using Row = std::array<std::string, 8>;
  std::vector<Row> table;
  table.push_back(
      {"gauge", "version", "size mm", "root bitmap", "elements", "mouse areas", "gauge callback", "help id"});
  for (const GaugeSummary& g : gauges) {
    table.push_back({g.name, std::to_string(g.version), std::to_string(g.size_mm), hex(g.root_bitmap),
                     std::to_string(g.elements), std::to_string(g.mouse_areas), g.gauge_callback ? "yes" : "no",
                     hex(g.help_id)});
  }
  // The same alignment as aligned(), except that trailing spaces are kept.
  std::array<std::size_t, 8> widths{};
  for (const Row& row : table) {
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string out;
  for (const Row& row : table) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      if (c + 1 < row.size()) line += std::string(widths[c] - row[c].size() + 2, ' ');
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace panelhost
