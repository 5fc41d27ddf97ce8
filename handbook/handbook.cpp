// The handbook's facts, gathered by driving each gauge in a panel of its own,
// and its pictures; the pages are written by handbook_page.cpp.
#include "handbook.h"

#include <cairo.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "draw/artwork.h"
#include "draw/bitmaps.h"
#include "handbook_page.h"
#include "runtime/meanings.h"
#include "runtime/output_file.h"
#include "runtime/values.h"

namespace panelhost::handbook {

namespace fs = std::filesystem;

namespace {

// Every error found while gathering a gauge goes through here, so the message always names the
// module and gauge as "handbook: MODULE: GAUGE: what". It never returns, so the checks in
// run_actions need no else branch: the line after a failed check is never reached.
[[noreturn]] void fail(const GaugeFacts& gauge, const std::string& what) {
  throw HostError("handbook: " + gauge.module + ": " + gauge.name + ": " + what);
}

// The child areas of a gauge in list order, with boxes in gauge pixels. A
// parent whose box is all zero covers the whole gauge.
std::vector<AreaFacts> child_areas(const GaugeHeader* header) {
  std::vector<AreaFacts> areas;
  // A stack of the parents still open: AREA_PARENT pushes and AREA_END_PARENT pops, so back() is
  // always the innermost parent around the current child.
  std::vector<const MouseArea*> parents;
  // The walk ends at AREA_END_LIST, or at once when the gauge has no area list, which gives an
  // empty result.
  for (const MouseArea* area = header->mouse_areas; area != nullptr && area->kind != AREA_END_LIST; ++area) {
    if (area->kind == AREA_PARENT) {
      parents.push_back(area);
    } else if (area->kind == AREA_END_PARENT) {
      // An end marker with no open parent is ignored, so the stack is never popped when empty.
      if (!parents.empty()) parents.pop_back();
    } else if (area->kind == AREA_CHILD) {
      AreaFacts facts;
      // Only children take numbers; parents and end markers do not. For example, PARENT, CHILD,
      // CHILD, END_PARENT, CHILD numbers the three children 1, 2 and 3.
      facts.number = static_cast<int>(areas.size()) + 1;
      facts.box = area->box;
      // Only the innermost parent's offset is added, not those of parents further out. A parent at
      // (10, 20) with a child at (5, 5) gives (15, 25). A child with no open parent keeps its own
      // box.
      if (!parents.empty()) {
        facts.box.x += parents.back()->box.x;
        facts.box.y += parents.back()->box.y;
      }
      facts.cursor = area->cursor;
      // A child carries no help of its own: its nearest parent's says what it is.
      for (auto parent = parents.rbegin(); parent != parents.rend() && facts.help_id == 0; ++parent) {
        facts.help_id = (*parent)->help_id;
      }
      facts.trigger_flags = area->trigger_flags;
      areas.push_back(facts);
    }
  }
  return areas;
}

// A module loaded into a panel of its own with one gauge placed (and any
// companions the actions place), noting what the gauges look up.
struct Bench {
  Panel panel;
  ModuleId module = 0;
  // Placed gauges by name: the shown gauge plus any companions from `place`, so that `click N
  // GAUGE` can find its target.
  std::map<std::string, GaugeId> gauges;
  // The gauge whose picture is drawn and whose areas a plain `click N` uses.
  GaugeId shown = 0;
  AmbientLight light = AmbientLight::DAY;  // the light the picture is drawn in

  // Each Bench loads the module anew, so every state and every click run starts from a fresh
  // module. Lookup tracking is switched on before the load and the placing, so lookups made from
  // then on are recorded.
  Bench(const fs::path& path, const std::string& gauge) {
    panel.track_lookups(true);
    module = panel.load_module(path.string());
    // Also stored in the map under its own name, so that a click with no GAUGE resolves to the
    // shown gauge.
    shown = gauges[gauge] = panel.place(module, gauge);
  }
};

void click(Bench& bench, GaugeId gauge, const AreaFacts& area) {
  // The centre uses integer division: a box at (0, 0) that is 25 wide and 10 high is clicked at
  // (12, 5). The button goes down and up with no panel update between.
  bench.panel.mouse_down(gauge, area.box.x + area.box.width / 2, area.box.y + area.box.height / 2);
  bench.panel.mouse_up();
}

// Only spaces are trimmed, not tabs. A string of nothing but spaces gives "", and "  set 1 2 "
// gives "set 1 2".
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Runs one state's actions (handbook.h).
void run_actions(Bench& bench, const GaugeFacts& gauge, const std::string& actions) {
  std::size_t from = 0;
  // The `<=` also runs the last piece after the final ';'. When no ';' is left, end becomes the
  // size and from one past it, which ends the loop. "click 3; click 3" gives two "click 3"
  // actions, and "" gives one empty action.
  while (from <= actions.size()) {
    std::size_t end = actions.find(';', from);
    if (end == std::string::npos) end = actions.size();
    const std::string action = trimmed(actions.substr(from, end - from));
    from = end + 1;
    // Empty pieces, from ";;" or a trailing ';', are skipped.
    if (action.empty()) continue;
    const std::size_t space = action.find(' ');
    const std::string verb = action.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : trimmed(action.substr(space + 1));
    if (verb == "set") {
      const std::size_t gap = rest.find(' ');
      // TOKEN ends at the first space, and everything after it, trimmed, is the value.
      if (gap == std::string::npos) fail(gauge, "'" + action + "': set wants TOKEN VALUE");
      bench.panel.set_var(parse_token(rest.substr(0, gap)), parse_number(trimmed(rest.substr(gap + 1)), "value"));
    } else if (verb == "update") {
      const double count = parse_number(rest, "number of updates");
      // Because the range test is negated, NaN fails it as well as 0 and 10001. The int cast then
      // truncates, so "update 2.7" runs 2 updates.
      if (!(count >= 1 && count <= 10000)) fail(gauge, "'" + action + "': update wants 1 to 10000");
      bench.panel.update(static_cast<int>(count));
    } else if (verb == "light") {
      const auto light = light_by_name(rest);
      // An empty result means the name is not one of the three lights.
      if (!light) fail(gauge, "'" + action + "': light wants day, dusk or night");
      bench.light = *light;
    } else if (verb == "fail") {
      try {
        bench.panel.set_failed(parse_failure_key(rest), true);
      } catch (const HostError& error) {
        fail(gauge, "'" + action + "': " + error.message());
      }
    } else if (verb == "place") {
      // Placing the same name twice replaces the map entry with the newer id.
      bench.gauges[rest] = bench.panel.place(bench.module, rest);
    } else if (verb == "click") {
      const std::size_t gap = rest.find(' ');
      const double number = parse_number(rest.substr(0, gap), "area number");
      // The area number is the text before the first space, and the target is the rest or the
      // shown gauge. "click 2 Autopilot controls" clicks area 2 of that companion.
      const std::string target = gap == std::string::npos ? gauge.name : trimmed(rest.substr(gap + 1));
      const auto placed = bench.gauges.find(target);
      if (placed == bench.gauges.end()) fail(gauge, "'" + action + "': " + target + " is not placed");
      const auto areas = child_areas(bench.panel.header(placed->second));
      // The check is against the target's own area count and also rejects NaN. After it passes,
      // the cast truncates, so 1.5 picks area 1.
      if (!(number >= 1 && number <= static_cast<double>(areas.size()))) {
        fail(gauge, "'" + action + "': " + target + " has areas 1 to " + std::to_string(areas.size()));
      }
      click(bench, placed->second, areas[static_cast<std::size_t>(number) - 1]);
    } else {
      fail(gauge, "'" + action + "': expected set, update, place, click, light or fail");
    }
  }
}

// The events are copied so the panel's list can be cleared afterwards without touching the copy.
std::vector<KeyEvent> events_of(const Panel& panel) { return {panel.key_events().begin(), panel.key_events().end()}; }

// What a click on the area sends: the events of the click itself, and those
// of the next updates that the same updates without the click do not send.
void find_sends(const fs::path& path, GaugeFacts& gauge, AreaFacts& area) {
  // One bench at a time: a module loaded twice at once would share its state.
  std::vector<KeyEvent> without;
  {
    // The baseline run: the same fresh load, first update and clear as the clicked run, then the
    // same number of updates but no click.
    Bench quiet(path, gauge.name);
    quiet.panel.update();
    quiet.panel.clear_key_events();
    quiet.panel.update(UPDATES_AFTER_CLICK);
    without = events_of(quiet.panel);
    // Lookups from both runs count toward the gauge's list.
    gauge.looked_up.insert(quiet.panel.looked_up().begin(), quiet.panel.looked_up().end());
  }
  Bench clicked(path, gauge.name);
  clicked.panel.update();
  clicked.panel.clear_key_events();
  click(clicked, clicked.shown, area);
  // These are the events sent by the mouse down and up themselves, with no update in between.
  area.sends = events_of(clicked.panel);
  // Cleared so that the following updates' events are collected separately from the click's.
  clicked.panel.clear_key_events();
  clicked.panel.update(UPDATES_AFTER_CLICK);
  // This takes a multiset difference that ignores order. Each baseline event cancels at most one
  // match and is erased once used. If the baseline holds (A, 1) once and the clicked run sends it
  // twice, one (A, 1) lands in sends_next_update.
  for (const KeyEvent& event : events_of(clicked.panel)) {
    const auto same = std::find_if(without.begin(), without.end(), [&](const KeyEvent& other) {
      return other.id == event.id && other.value == event.value;
    });
    if (same != without.end()) {
      without.erase(same);
    } else {
      area.sends_next_update.push_back(event);
    }
  }
  gauge.looked_up.insert(clicked.panel.looked_up().begin(), clicked.panel.looked_up().end());
}

// The tokens of the gauge's element slots (0: a slot without a host value).
std::set<std::uint32_t> slot_tokens(const Panel& panel, GaugeId gauge) {
  std::set<std::uint32_t> tokens;
  for (const ElementView& view : panel.elements(gauge)) {
    const Element* element = view.element;
    // The cast follows the element's kind. STRING contributes all of its source variables,
    // MOVING_IMAGE both axes, and any other kind none.
    switch (element->kind) {
      case NEEDLE:
        tokens.insert(reinterpret_cast<const NeedleElement*>(element)->source_var.token);
        break;
      case STRING:
        for (const SourceVar& var : reinterpret_cast<const StringElement*>(element)->source_vars) {
          tokens.insert(var.token);
        }
        break;
      case ICON:
        tokens.insert(reinterpret_cast<const IconElement*>(element)->source_var.token);
        break;
      case MOVING_IMAGE:
        tokens.insert(reinterpret_cast<const MovingImageElement*>(element)->x_source_var.token);
        tokens.insert(reinterpret_cast<const MovingImageElement*>(element)->y_source_var.token);
        break;
      default:
        break;
    }
  }
  // Done after the loop so that the empty slot's 0 never reaches the page. Because this is a set,
  // a token shared by several elements shows once.
  tokens.erase(0);
  return tokens;
}

// Small gauges are drawn at twice their size, so that their controls read.
double picture_scale(std::pair<int, int> size) { return size.first < 120 ? 2.0 : 1.0; }

// The gauge with its child areas outlined and numbered.
void write_areas_picture(const Panel& panel, GaugeId gauge, const Artwork& artwork, const GaugeFacts& facts,
                         const fs::path& path) {
  const double scale = facts.scale;
  // The scaled size is truncated: a 100 × 60 gauge at scale 2 gives a 200 × 120 picture.
  const int width = static_cast<int>(facts.size.first * scale);
  const int height = static_cast<int>(facts.size.second * scale);
  // The surface and context are held by unique_ptr with their destroy functions, so they are
  // released even if drawing or writing throws.
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  cairo_set_source_rgb(cr.get(), 0.12, 0.12, 0.12);
  cairo_paint(cr.get());
  // The gauge is drawn before the outlines so that the outlines and tags lie on top of it.
  draw_gauge(cr.get(), panel, gauge, artwork, scale, scale);
  cairo_select_font_face(cr.get(), "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr.get(), 10.0);
  for (const AreaFacts& area : facts.areas) {
    // The half-pixel offset and the one-pixel shrink keep the stroked outline inside the scaled
    // box: x = 10 at scale 2 becomes 20.5.
    const double x = area.box.x * scale + 0.5;
    const double y = area.box.y * scale + 0.5;
    cairo_rectangle(cr.get(), x, y, area.box.width * scale - 1, area.box.height * scale - 1);
    cairo_set_source_rgba(cr.get(), 1.0, 0.85, 0.1, 0.18);
    // fill_preserve keeps the path, so the same rectangle is first tinted and then stroked.
    cairo_fill_preserve(cr.get());
    cairo_set_source_rgb(cr.get(), 1.0, 0.85, 0.1);
    cairo_set_line_width(cr.get(), 1.5);
    cairo_stroke(cr.get());
    // The number in a tag at the area's top left corner.
    const std::string label = std::to_string(area.number);
    cairo_text_extents_t extents;
    cairo_text_extents(cr.get(), label.c_str(), &extents);
    cairo_rectangle(cr.get(), x, y, extents.x_advance + 4, 12);
    // The tag is filled with the source still set for the stroke, opaque yellow. It is 12 pixels
    // high and 4 wider than the label's advance.
    cairo_fill(cr.get());
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    // The baseline sits 10 pixels below the tag's top and 2 in from its left.
    cairo_move_to(cr.get(), x + 2, y + 10);
    cairo_show_text(cr.get(), label.c_str());
  }
  // Flushed so that all drawing is in the surface's memory before it is written as PNG.
  cairo_surface_flush(surface.get());
  write_png(surface.get(), path);
}

// Lower case, anything but letters and digits as '_': "Autopilot controls"
// -> "autopilot_controls", "power.management" -> "power_management".
std::string file_stem(const std::string& name) {
  std::string stem;
  for (const char c : name) {
    // Each byte is cast to unsigned char before isalnum and tolower, since a negative char is not
    // valid for them. Every byte maps to exactly one character, so the stem is as long as the
    // name.
    stem += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                                                        : '_';
  }
  return stem;
}

GaugeFacts gather(const fs::path& path, const std::string& module, const std::string& name, const Artwork& artwork,
                  const fs::path& out, Written& written) {
  GaugeFacts facts;
  facts.module = module;
  facts.name = name;
  facts.stem = file_stem(name);
  {
    // The first bench gives the areas, slots and size, all read before any update. After one
    // update it draws the areas picture, written as MODULE/STEM_areas.png under out.
    Bench bench(path, name);
    const GaugeHeader* header = bench.panel.header(bench.shown);
    facts.areas = child_areas(header);
    facts.slots = slot_tokens(bench.panel, bench.shown);
    facts.size = gauge_pixel_size(bench.panel, bench.shown, artwork);
    facts.scale = picture_scale(facts.size);
    bench.panel.update();
    facts.areas_picture = module + "/" + facts.stem + "_areas.png";
    write_areas_picture(bench.panel, bench.shown, artwork, facts, out / facts.areas_picture);
    ++written.pictures;
  }
  // Rows are matched to the gauge by exact name, in table order. Each row gets its own bench, so
  // no state sees another's actions.
  for (const StateRow& row : state_rows()) {
    if (row.gauge != name) continue;
    Bench bench(path, name);
    bench.panel.update();
    run_actions(bench, facts, row.actions);
    bench.panel.update();
    StateFacts state{row.name, row.actions,
                     module + "/" + facts.stem + "_" + std::to_string(facts.states.size() + 1) + ".png"};
    // The state's picture is drawn in the light its actions chose, or in day light.
    write_gauge_png(bench.panel, bench.shown, artwork, (out / state.picture).string(), facts.scale, bench.light);
    ++written.pictures;
    facts.states.push_back(state);
    // Lookups are taken only when no companion was placed, since the panel records the lookups of
    // every placed gauge.
    if (bench.gauges.size() == 1)
      facts.looked_up.insert(bench.panel.looked_up().begin(), bench.panel.looked_up().end());
  }
  // Each area takes two more fresh benches, run after all the state pictures.
  for (AreaFacts& area : facts.areas) find_sends(path, facts, area);
  return facts;
}

}  // namespace

Written write_handbook(const std::vector<fs::path>& module_paths, const fs::path& out) {
  Written written;
  std::vector<ModuleFacts> modules;
  for (const fs::path& path : module_paths) {
    ModuleFacts module;
    const Artwork artwork(find_module_bitmaps(path));
    std::vector<std::string> names;
    {
      // A short-lived panel reads the module's name and its gauges' names in Linkage order. The
      // names are copied into strings before the panel goes away at the end of the block, so that
      // gather can load the module again.
      Panel panel;
      const ModuleId id = panel.load_module(path.string());
      module.name = panel.module(id).name;
      for (const GaugeHeader* header : panel.module(id).gauges) names.emplace_back(header->name);
    }
    // An empty reason means the module's folder, which holds its pages and pictures, exists.
    if (const std::string why = make_folders(out / module.name); !why.empty()) {
      throw HostError("handbook: cannot make " + (out / module.name).string() + ": " + why);
    }
    for (const std::string& name : names) {
      module.gauges.push_back(gather(path, module.name, name, artwork, out, written));
      ++written.gauges;
    }
    modules.push_back(std::move(module));
  }
  // The pages are written only after every module is gathered. A throw while gathering leaves the
  // pictures already written but writes no pages.
  write_pages(modules, out);
  return written;
}

}  // namespace panelhost::handbook
