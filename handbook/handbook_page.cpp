// The handbook's HTML: an index of both modules' gauges and a page per gauge,
// plain HTML with one small style sheet in each page, readable offline.
#include "handbook_page.h"

#include "event_names.h"
#include "handbook.h"
#include "runtime/output_file.h"
#include "runtime/values.h"

namespace panelhost::handbook {

namespace fs = std::filesystem;

namespace {

// The sheet is pasted raw into each page's head. The dark img background matches the background
// the pictures are painted on.
constexpr const char* STYLE = R"(<style>
body { font: 15px/1.45 sans-serif; margin: 2em auto; max-width: 72em; padding: 0 1em; color: #1d1d1d; }
h1 { margin-bottom: 0.2em; } h2 { margin-top: 1.6em; border-bottom: 1px solid #ccc; }
.lead { color: #555; margin-top: 0; }
.states, .gauges { display: flex; flex-wrap: wrap; gap: 1.2em; }
figure { margin: 0; background: #f4f4f4; padding: 0.6em; border-radius: 4px; }
figure img { display: block; background: #202020; }
figcaption { max-width: 22em; margin-top: 0.4em; }
figcaption code { display: block; color: #666; font-size: 12px; }
table { border-collapse: collapse; margin: 0.6em 0; }
th, td { border: 1px solid #ccc; padding: 0.25em 0.6em; text-align: left; vertical-align: top; }
th { background: #eee; }
.controls { display: flex; gap: 1.5em; align-items: flex-start; flex-wrap: wrap; }
a.gauge { color: inherit; text-decoration: none; }
a.gauge figure:hover { background: #e6eefc; }
</style>
)";

// Escapes &, <, > and ", enough for text and for the double-quoted attributes used throughout. A
// single quote passes unchanged. "a<b" becomes "a&lt;b", and an existing "&amp;" is escaped again.
std::string html(const std::string& text) {
  std::string escaped_text;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped_text += "&amp;";
        break;
      case '<':
        escaped_text += "&lt;";
        break;
      case '>':
        escaped_text += "&gt;";
        break;
      case '"':
        escaped_text += "&quot;";
        break;
      default:
        escaped_text += c;
    }
  }
  return escaped_text;
}

// The title is escaped and STYLE inserted as it is. The result leaves body open; callers close
// body and html.
std::string head(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + html(title) + "</title>\n" +
         STYLE + "</head>\n<body>\n";
}

// The named flags are joined in a fixed order: click with drag gives "click, drag". A value with
// none of the three set prints as hex of the whole value, and other bits are not shown once any of
// the three is set.
std::string triggers(std::uint32_t flags) {
  std::string words;
  const auto add = [&](std::uint32_t flag, const char* word) {
    if ((flags & flag) == 0) return;
    if (!words.empty()) words += ", ";
    words += word;
  };
  add(TRIGGER_CLICK, "click");
  add(TRIGGER_REPEAT, "repeats while held");
  add(TRIGGER_DRAG, "drag");
  return words.empty() ? hex(flags) : words;
}

// One event per line: the escaped name, the id in hex and the value in decimal. An empty list
// gives an empty cell. The result is HTML, so callers do not escape it again.
std::string event_list(const std::vector<KeyEvent>& events) {
  std::string text;
  for (const KeyEvent& event : events) {
    if (!text.empty()) text += "<br>";
    text += html(flight::key_event_name(event.id)) + " <small>(" + hex(event.id) + ")</small> " +
            std::to_string(event.value);
  }
  return text;
}

std::string gauge_page(const GaugeFacts& gauge) {
  std::string page = head(gauge.name + " — gauge handbook");
  page += "<p><a href=\"../index.html\">Gauge handbook</a> › " + html(gauge.module) + "</p>\n";
  page += "<h1>" + html(gauge.name) + "</h1>\n<p class=\"lead\">Gauge of module <b>" + html(gauge.module) + "</b>, " +
          std::to_string(gauge.size.first) + " × " + std::to_string(gauge.size.second) + " pixels" +
          (gauge.scale != 1.0 ? ", pictures at twice its size" : "") + ".</p>\n";

  page +=
      "<h2>States</h2>\n<p>Each picture: the module freshly loaded, one panel update, the actions "
      "under it, one more update; drawn by day unless the actions name another light (<code>light</code>), "
      "with every system working unless they fail one (<code>fail</code>).</p>\n<div class=\"states\">\n";
  for (const StateFacts& state : gauge.states) {
    // Only the file name is used because the page sits in the module's folder beside its pictures,
    // while state.picture also holds the module folder.
    page += "<figure><img src=\"" + html(fs::path(state.picture).filename().string()) + "\" alt=\"" + html(state.name) +
            "\"><figcaption>" + html(state.name) + "<code>" +
            html(state.actions.empty() ? "(no actions)" : state.actions) + "</code></figcaption></figure>\n";
  }
  page += "</div>\n";

  page += "<h2>Controls</h2>\n";
  // With no areas, neither the areas picture nor the table appears.
  if (gauge.areas.empty()) {
    page += "<p>No mouse areas.</p>\n";
  } else {
    page +=
        "<p>Each click on the centre of the area in a freshly loaded module; <i>sends</i> lists the key "
        "events of the click, then those the next " +
        std::to_string(UPDATES_AFTER_CLICK) +
        " updates send that they would not send without "
        "it.</p>\n<div class=\"controls\">\n<img src=\"" +
        html(fs::path(gauge.areas_picture).filename().string()) + "\" alt=\"mouse areas of " + html(gauge.name) +
        "\">\n<table>\n<tr><th>area</th><th>box (x, y, w, h)</th><th>cursor</th><th>help</th><th>trigger</th>"
        "<th>sends on click</th><th>then in the next " +
        std::to_string(UPDATES_AFTER_CLICK) + " updates</th></tr>\n";
    for (const AreaFacts& area : gauge.areas) {
      page += "<tr><td>" + std::to_string(area.number) + "</td><td>" + std::to_string(area.box.x) + ", " +
              std::to_string(area.box.y) + ", " + std::to_string(area.box.width) + ", " +
              std::to_string(area.box.height) + "</td><td>" + html(cursor_text(area.cursor)) + "</td><td>" +
              html(help_text(area.help_id)) + "</td><td>" + triggers(area.trigger_flags) + "</td><td>" +
              event_list(area.sends) + "</td><td>" + event_list(area.sends_next_update) + "</td></tr>\n";
    }
    page += "</table>\n</div>\n";
  }

  page += "<h2>Host variables read</h2>\n<table>\n<tr><th>token</th><th>name</th><th>unit</th><th>read by</th></tr>\n";
  // The union of both sources. std::set iterates in ascending order, so the rows are sorted by
  // token.
  std::set<std::uint32_t> tokens = gauge.slots;
  tokens.insert(gauge.looked_up.begin(), gauge.looked_up.end());
  for (const std::uint32_t token : tokens) {
    const TokenName* name = token_name(token);
    std::string how;
    if (gauge.slots.contains(token)) how = "element slot";
    if (gauge.looked_up.contains(token)) how += how.empty() ? "lookup" : ", lookup";
    // A token without a table row shows as "(unnamed)" with an empty unit.
    page += "<tr><td>" + hex(token) + "</td><td>" + html(name ? name->name : "(unnamed)") + "</td><td>" +
            html(name ? name->unit : "") + "</td><td>" + how + "</td></tr>\n";
  }
  page += "</table>\n</body>\n</html>\n";
  return page;
}

}  // namespace

void write_pages(const std::vector<ModuleFacts>& modules, const fs::path& out) {
  std::string index = head("Gauge handbook");
  index +=
      "<h1>Gauge handbook</h1>\n<p class=\"lead\">Every gauge of the modules, drawn and operated by the host: "
      "its states, its controls and what they send, the host variables it reads. Made by "
      "<code>panelhost handbook</code> from the modules themselves.</p>\n";
  for (const ModuleFacts& module : modules) {
    index += "<h2>" + html(module.name) + "</h2>\n<div class=\"gauges\">\n";
    for (const GaugeFacts& gauge : module.gauges) {
      // The index sits in OUT, so it uses the full relative picture path. The first state's
      // picture stands for the gauge, or the areas picture when it has no states.
      const std::string picture = gauge.states.empty() ? gauge.areas_picture : gauge.states.front().picture;
      index += "<a class=\"gauge\" href=\"" + html(module.name + "/" + gauge.stem) + ".html\"><figure><img src=\"" +
               html(picture) + "\" alt=\"" + html(gauge.name) + "\" height=\"160\"><figcaption>" + html(gauge.name) +
               "<code>" + std::to_string(gauge.states.size()) + " states, " + std::to_string(gauge.areas.size()) +
               " controls</code></figcaption></figure></a>\n";
      // Each gauge's page is written while the index is built. The index itself is written last,
      // after all the pages it links to.
      write_file_atomically(out / module.name / (gauge.stem + ".html"), gauge_page(gauge), "handbook page");
    }
    index += "</div>\n";
  }
  index += "</body>\n</html>\n";
  write_file_atomically(out / "index.html", index, "handbook page");
}

}  // namespace panelhost::handbook
