/*
 * Runs a test script line by line against one Panel. run_script splits each line into words and
 * hands them to ScriptRun::execute, which acts on the first word: it loads modules, places and
 * removes gauges, sets variables, updates, drives the mouse, checks element views and key events,
 * or writes PNGs. ScriptRun keeps each gauge name's placements so later commands can name a gauge
 * as NAME or NAME#N. It also keeps a read cursor into the panel's window of key events, the ids to
 * skip, and one artwork per module path. The first line that throws stops the run with
 * "ORIGIN:LINE: message" on err and a result of 1; a script whose every line runs returns 0.
 */
#include "script/script.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "draw/artwork.h"
#include "draw/bitmaps.h"
#include "runtime/input_file.h"
#include "runtime/panel.h"
#include "draw/render.h"
#include "emu/gau_loader.h"
#include "runtime/input_file.h"
#include "runtime/output_file.h"
#include "runtime/panel.h"
#include "runtime/values.h"

namespace panelhost {

namespace {

// A failed command or expectation; carries the message for the report.
class ScriptError : public HostError {
 public:
  using HostError::HostError;
};

// Words are split at spaces, tabs and CRs. A '#' that begins a word ends the line, but one inside
// a word stays, so "eng#2" is one word. A quoted word runs to the next quote with no escapes, may
// hold spaces or '#', and may be empty. `place eng "Fuel Gauge" # note` gives place, eng, Fuel
// Gauge.
std::vector<std::string> split_arguments(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::string word;
    if (line[i] == '"') {
      std::size_t end = line.find('"', i + 1);
      if (end == std::string::npos) throw ScriptError("unclosed quote");
      word = line.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
    }
    words.push_back(word);
  }
  return words;
}

// Takes only whole numbers inside int's range. "2.5" fails the floor test, and NaN fails the range
// test because every comparison with it is false.
int parse_int(const std::string& word, const char* what) {
  double value = parse_number(word, what);
  if (!(value >= -2147483648.0 && value <= 2147483647.0) || value != std::floor(value)) {
    throw ScriptError("'" + word + "' is not a " + what);
  }
  return static_cast<int>(value);
}

const char* kind_name(ElementKind kind) {
  switch (kind) {
    case STATIC_IMAGE:
      return "static image";
    case NEEDLE:
      return "needle";
    case STRING:
      return "string";
    case ICON:
      return "icon";
    case MOVING_IMAGE:
      return "moving image";
  }
  // Reached only for a kind outside the enumerators above.
  return "unknown";
}

class ScriptRun {
 public:
  ScriptRun(std::string origin, std::vector<std::filesystem::path> gauge_folders, std::FILE* out)
      : origin_(std::move(origin)), gauge_folders_(std::move(gauge_folders)), out_(out) {
    // Done in the constructor, before prepare or any load command sees the panel.
    register_gau_loader(panel_);
  }

  void execute(const std::vector<std::string>& words) {
    const std::string& command = words[0];
    // `count` is the exact number of arguments after the command; both extra and missing words
    // give the usage message.
    auto need = [&](std::size_t count, const char* usage) {
      if (words.size() != count + 1) throw ScriptError(std::string("usage: ") + usage);
    };
    if (command == "load") {
      need(1, "load PATH");
      panel_.load_module(resolve(words[1]));
    } else if (command == "place") {
      need(2, "place MODULE GAUGE");
      GaugeId id = panel_.place(words[1], words[2]);
      placements_[words[2]].push_back(id);
    } else if (command == "remove") {
      need(1, "remove GAUGE");
      GaugeId id = gauge(words[1]);
      panel_.remove(id);
      // The id leaves every name's list, so later placement numbers shift down: once eng#1 is
      // removed, the old eng#2 is eng#1.
      for (auto& [name, ids] : placements_) std::erase(ids, id);
    } else if (command == "set") {
      need(2, "set TOKEN VALUE");
      panel_.set_var(parse_token(words[1]), parse_number(words[2], "number"));
    } else if (command == "update") {
      if (words.size() > 2) throw ScriptError("usage: update [N]");
      // Without N, one update runs; 0 is allowed and updates nothing.
      int count = words.size() == 2 ? parse_int(words[1], "count of updates") : 1;
      if (count < 0) throw ScriptError("the count of updates cannot be negative");
      panel_.update(count);
    } else if (command == "click") {
      need(3, "click GAUGE X Y");
      // press throws when no mouse area takes the point, so the release below runs only after a
      // press that was taken.
      press(words);
      panel_.mouse_up();
    } else if (command == "press") {
      need(3, "press GAUGE X Y");
      press(words);
    } else if (command == "move") {
      need(2, "move X Y");
      if (!panel_.mouse_held()) throw ScriptError("move without a press");
      panel_.mouse_move(parse_int(words[1], "pixel"), parse_int(words[2], "pixel"));
    } else if (command == "release") {
      need(0, "release");
      panel_.mouse_up();
    } else if (command == "show") {
      need(1, "show GAUGE");
      show(gauge(words[1]));
    } else if (command == "events") {
      need(0, "events");
      // When the panel has dropped events past the cursor, the loss is reported first. With 10
      // dropped and 4 read, it says 6; next_event then moves the cursor up to the first kept
      // event.
      if (read_events_ < panel_.key_events_dropped()) {
        std::fprintf(out_, "(%llu earlier key events are no longer kept)\n",
                     static_cast<unsigned long long>(panel_.key_events_dropped() - read_events_));
      }
      while (const KeyEvent* next = next_event()) {
        const KeyEvent& event = *next;
        ++read_events_;
        std::fprintf(out_, "event %s %d (update %llu)\n", hex(event.id).c_str(), event.value,
                     static_cast<unsigned long long>(event.update));
      }
    } else if (command == "expect-event") {
      need(2, "expect-event ID VALUE");
      std::uint32_t id = parse_token(words[1]);
      int value = parse_int(words[2], "key-event value");
      // The next event that is not ignored is consumed whether or not it matches.
      const KeyEvent* next = next_event();
      if (next == nullptr) {
        throw ScriptError("expected key event " + hex(id) + " " + std::to_string(value) + ", but none was sent");
      }
      const KeyEvent& event = *next;
      ++read_events_;
      if (event.id != id || event.value != value) {
        throw ScriptError("expected key event " + hex(id) + " " + std::to_string(value) + ", got " + hex(event.id) +
                          " " + std::to_string(event.value));
      }
    } else if (command == "expect-no-events") {
      need(0, "expect-no-events");
      // Passes over ignored events but consumes nothing else.
      if (const KeyEvent* next = next_event()) {
        const KeyEvent& event = *next;
        throw ScriptError("expected no key event, got " + hex(event.id) + " " + std::to_string(event.value));
      }
    } else if (command == "ignore-event") {
      need(1, "ignore-event ID");
      ignored_.push_back(parse_token(words[1]));
    } else if (command == "expect-text") {
      need(3, "expect-text GAUGE INDEX TEXT");
      const ElementView& view = element(words);
      if (view.text != words[3]) {
        throw ScriptError("element " + words[2] + " of '" + words[1] + "' shows \"" + view.text + "\", not \"" +
                          words[3] + "\"");
      }
    } else if (command == "expect-value") {
      need(3, "expect-value GAUGE INDEX VALUE");
      const ElementView& view = element(words);
      double expected = parse_number(words[3], "number");
      // A NaN expectation matches only a NaN view; any other value matches within an absolute
      // 1e-6.
      bool same = std::isnan(expected) ? std::isnan(view.value) : std::fabs(view.value - expected) <= 1e-6;
      if (!same) {
        throw ScriptError("element " + words[2] + " of '" + words[1] + "' returned " + format_value(view.value) +
                          ", not " + format_value(expected));
      }
    } else if (command == "expect-hidden" || command == "expect-shown") {
      need(2, "expect-hidden|expect-shown GAUGE INDEX");
      const ElementView& view = element(words);
      bool want_hidden = command == "expect-hidden";
      if (view.hidden() != want_hidden) {
        throw ScriptError("element " + words[2] + " of '" + words[1] + "' is " + (view.hidden() ? "hidden" : "shown"));
      }
    } else if (command == "render") {
      need(2, "render GAUGE FILE.png");
      GaugeId id = gauge(words[1]);
      const std::filesystem::path file = words[2];
      // The picture's folders are made first; make_folders gives an empty string on success, else
      // the reason.
      if (file.has_parent_path()) {
        if (const std::string why = make_folders(file.parent_path()); !why.empty()) {
          throw ScriptError("cannot write picture '" + file.string() + "': " + why);
        }
      }
      // Written whole or not at all: never a truncated picture under the name.
      write_file_atomically(
          file,
          [&](const std::filesystem::path& temporary) {
            // The module's bitmaps draw the gauge when they hold its background; otherwise the
            // schematic renderer draws it.
            if (const Artwork* art = artwork(id)) {
              write_gauge_png(panel_, id, *art, temporary.string());
            } else {
              render_gauge_png(panel_, id, temporary.string());
            }
          },
          "picture");
      std::fprintf(out_, "wrote %s\n", words[2].c_str());
    } else if (command == "echo") {
      std::string text;
      // Words are joined with single spaces, so spacing survives only inside a quoted word.
      for (std::size_t i = 1; i < words.size(); ++i) text += (i > 1 ? " " : "") + words[i];
      std::fprintf(out_, "%s\n", text.c_str());
    } else {
      throw ScriptError("unknown command '" + command + "'");
    }
  }

 private:
  // A bare module name ("engine_panel") is looked up in the gauge folders the
  // run was given, else in the directories of PANELHOST_MODULE_PATH; other
  // relative paths from the working directory, else from the script's
  // directory.
  std::string resolve(const std::string& path) const {
    namespace fs = std::filesystem;
    std::error_code error;
    // A bare name has neither '/' nor '.'. With gauge folders given, only NAME.so in those folders
    // is tried, in order, and PANELHOST_MODULE_PATH is not consulted.
    if (path.find('/') == std::string::npos && path.find('.') == std::string::npos && !gauge_folders_.empty()) {
      std::string searched;
      for (const fs::path& folder : gauge_folders_) {
        fs::path candidate = folder / (path + ".so");
        if (fs::is_regular_file(candidate, error)) return candidate.string();
        searched += (searched.empty() ? "" : ", ") + folder.string();
      }
      throw ScriptError("no module '" + path + "' (" + path + ".so) in the gauge folders: " + searched);
    }
    if (path.find('/') == std::string::npos && path.find('.') == std::string::npos) {
      const char* search = std::getenv("PANELHOST_MODULE_PATH");
      std::string dirs = search != nullptr ? search : "";
      std::size_t start = 0;
      // `<=` lets the last item (after the final ':') be read too, and `end > start` skips empty
      // items. For "a::b", a and then b are searched, each for .so before .gau; an unset or empty
      // variable searches nothing and throws.
      while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        for (const char* extension : {".so", ".gau"}) {
          fs::path candidate = fs::path(dirs.substr(start, end - start)) / (path + extension);
          if (end > start && fs::exists(candidate, error)) return candidate.string();
        }
        start = end + 1;
      }
      throw ScriptError("no module '" + path + "' in PANELHOST_MODULE_PATH (" + (dirs.empty() ? "unset" : dirs) +
                        "); give the folders with --gauges DIR");
    }
    // Absolute paths and paths that exist from the working directory are kept as they are.
    // Otherwise the path is tried beside the script, and failing that it is returned unchanged so
    // that load reports it.
    if (fs::path(path).is_absolute() || fs::exists(path, error)) return path;
    fs::path beside = fs::path(origin_).parent_path() / path;
    return fs::exists(beside, error) ? beside.string() : path;
  }

  // The gauge's module's artwork when its bitmaps are found and hold the
  // gauge's background, else null (the picture is then a schematic).
  const Artwork* artwork(GaugeId id) {
    const std::string& path = panel_.module(panel_.module_of(id)).path;
    auto it = artwork_.find(path);
    // A failed lookup is cached as null too, so each module path searches for bitmaps at most
    // once.
    if (it == artwork_.end()) {
      std::unique_ptr<Artwork> loaded;
      try {
        loaded = std::make_unique<Artwork>(find_module_bitmaps(path));
      } catch (const HostError&) {
        // No artwork beside the module: the schematic picture serves.
      }
      it = artwork_.emplace(path, std::move(loaded)).first;
    }
    const Artwork* art = it->second.get();
    const auto& views = panel_.elements(id);
    // The artwork is used only when it holds the bitmap of the gauge's first element.
    if (art == nullptr || views.empty() || art->bitmaps().find(views.front().element->bitmap_id) == nullptr) {
      return nullptr;
    }
    return art;
  }

  // "eng#2" is the second placement of "eng"; a name without '#' is the first. rfind splits at the
  // last '#', and "#0" is refused.
  GaugeId gauge(const std::string& name) const {
    std::string base = name;
    std::size_t index = 1;
    if (auto hash = name.rfind('#'); hash != std::string::npos) {
      base = name.substr(0, hash);
      int n = parse_int(name.substr(hash + 1), "placement number");
      if (n < 1) throw ScriptError("placement numbers start at 1");
      index = static_cast<std::size_t>(n);
    }
    auto it = placements_.find(base);
    if (it == placements_.end() || it->second.size() < index) {
      throw ScriptError("no gauge '" + name + "' is placed");
    }
    return it->second[index - 1];
  }

  const ElementView& element(const std::vector<std::string>& words) const {
    // Only the sign is checked here; the upper bound is left to Panel::element.
    int index = parse_int(words[2], "element index");
    if (index < 0) throw ScriptError("element indexes start at 0");
    return panel_.element(gauge(words[1]), static_cast<std::size_t>(index));
  }

  void press(const std::vector<std::string>& words) {
    GaugeId id = gauge(words[1]);
    int x = parse_int(words[2], "pixel");
    int y = parse_int(words[3], "pixel");
    // A false result means no mouse area of the gauge took the point.
    if (!panel_.mouse_down(id, x, y)) {
      throw ScriptError("no mouse area of '" + words[1] + "' takes a click at " + std::to_string(x) + ", " +
                        std::to_string(y));
    }
  }

  void show(GaugeId id) const {
    GaugeHeader* header = panel_.header(id);
    std::fprintf(out_, "%s (header version %u, %u mm)\n", header->name, header->version, header->size_mm);
    std::fprintf(out_, "  %-3s %-16s %-10s %-10s %-12s %s\n", "#", "kind", "bitmap", "flags", "value", "text");
    const auto& views = panel_.elements(id);
    for (std::size_t i = 0; i < views.size(); ++i) {
      const ElementView& view = views[i];
      Element* element = view.element;
      // The kind is indented by the element's depth, at most 8 spaces.
      std::string kind =
          std::string(static_cast<std::size_t>(view.depth > 8 ? 8 : view.depth), ' ') + kind_name(element->kind);
      std::string value;
      // A moving image shows its x and y values, a static image none, and every other kind its one
      // value.
      if (element->kind == MOVING_IMAGE) {
        value = format_value(view.value) + "," + format_value(view.value_y);
      } else if (element->kind != STATIC_IMAGE) {
        value = format_value(view.value);
      }
      std::string text = element->kind == STRING ? "\"" + view.text + "\"" : "";
      std::string bitmap = element->bitmap_id == NO_BITMAP ? "-" : hex(element->bitmap_id);
      char flags[16];
      // "0x" and eight hex digits take 10 bytes with the terminator, inside the 16-byte buffer.
      std::snprintf(flags, sizeof flags, "0x%08X", element->image_flags);
      std::fprintf(out_, "  %-3zu %-16s %-10s %-10s %-12s %s%s\n", i, kind.c_str(), bitmap.c_str(), flags,
                   value.c_str(), text.c_str(), view.hidden() ? "  (hidden)" : "");
    }
  }

  std::string origin_;
  std::vector<std::filesystem::path> gauge_folders_;
  std::FILE* out_;
  Panel panel_;

 public:
  Panel& panel() { return panel_; }

 private:
  std::map<std::string, std::vector<GaugeId>> placements_;
  std::map<std::string, std::unique_ptr<Artwork>> artwork_;  // by module path; null: none found
  // An absolute event number that counts dropped events too, so it stays valid as the panel's
  // window moves.
  std::uint64_t read_events_ = 0;  // number of the next unread key event (see Panel::key_event_count)
  std::vector<std::uint32_t> ignored_;

  bool ignored(const KeyEvent& event) const {
    return std::find(ignored_.begin(), ignored_.end(), event.id) != ignored_.end();
  }
  // Moves past ignored events; returns the next unread one, or null.
  // Events that left the panel's window unread are passed over.
  const KeyEvent* next_event() {
    const auto& events = panel_.key_events();
    const std::uint64_t first = panel_.key_events_dropped();
    const std::uint64_t end = panel_.key_event_count();
    read_events_ = std::max(read_events_, first);
    while (read_events_ < end && ignored(events[read_events_ - first])) ++read_events_;
    return read_events_ < end ? &events[read_events_ - first] : nullptr;
  }
};

}  // namespace

int run_script(const std::string& text, const std::string& origin, std::FILE* out, std::FILE* err,
               const std::vector<std::filesystem::path>& gauge_folders, const std::function<void(Panel&)>& prepare) {
  ScriptRun run(origin, gauge_folders, out);
  // prepare sees the panel before any line runs.
  if (prepare) prepare(run.panel());
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  // Lines are numbered from 1, and blank or comment-only lines still count, so a reported number
  // matches the script's own line.
  while (std::getline(lines, line)) {
    ++number;
    try {
      std::vector<std::string> words = split_arguments(line);
      if (!words.empty()) run.execute(words);
    } catch (const std::exception& error) {
      // A HostError gives its own message; any other exception gives what().
      const auto* host_error = dynamic_cast<const HostError*>(&error);
      const std::string message =
          origin + ":" + std::to_string(number) + ": " + (host_error ? host_error->message() : error.what());
      // escaped() keeps the report in printable ASCII whatever bytes the script line held.
      std::fprintf(err, "panelhost: %s\n", escaped(message).c_str());
      return 1;
    }
  }
  return 0;
}

// The script's own word splitting, for callers outside this file.
std::vector<std::string> split_script_words(const std::string& line) { return split_arguments(line); }

}  // namespace panelhost
