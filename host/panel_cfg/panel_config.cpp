/*
 * Parses panel.cfg text into a PanelConfig holding windows with their backgrounds, design sizes,
 * positions, visibility and gauge placements. A Reader walks the text line by line, dropping
 * comments and blank lines. It hands section headers and key=value lines to handlers that share
 * the current-section state. Windows are collected by number in a map, so they come out in
 * window-number order whatever order the file uses. Titles are joined to windows only after the
 * whole text is read, so a titles section may stand before or after its windows. find_module_file
 * resolves a module name to a file in a folder, and read_panel_config joins reading, parsing and
 * the check for at least one window.
 */
#include "panel_cfg/panel_config.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string_view>

#include "runtime/input_file.h"
#include "runtime/host_error.h"

namespace panelhost {

namespace {

std::string trim(const std::string& text) {
  std::size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return text.substr(a, b - a);
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string strip_comment(const std::string& line) {
  // find returns npos when a marker is absent, and npos is the largest size_t, so min picks
  // whichever marker comes first. A ; or // inside a value also ends the line, e.g. "file=a;b.bmp"
  // keeps "file=a".
  std::size_t cut = std::min(line.find("//"), line.find(';'));
  return cut == std::string::npos ? line : line.substr(0, cut);
}

std::optional<int> parse_int(const std::string& word) {
  std::string text = trim(word);
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text.c_str(), &end, 10);
  // The whole word: a NUL inside it does not end the number early.
  if (end != text.c_str() + text.size() || errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(trim(part));
  // getline yields no field after a trailing separator, so "10,20," would give two parts; adding
  // the empty one makes three, and the callers' count checks refuse it. Empty text gives no parts.
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

// "prefixNN" with one or more digits: returns NN.
std::optional<int> numbered(const std::string& key, const std::string& prefix) {
  // At least one digit must follow the prefix. At most four digits keeps stoi from overflowing.
  // "window07" and "window7" both give 7, so [Window7] after [Window07] counts as a repeat.
  if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::string digits = key.substr(prefix.size());
  if (digits.size() > 4 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stoi(digits);
}

// Holds state across lines (current section, line count, collected windows), so one Reader reads
// one text.
class Reader {
 public:
  explicit Reader(std::string origin) : origin_(std::move(origin)) {}

  PanelConfig read(const std::string& text) {
    // A UTF-8 byte-order mark, which Windows editors put at the start.
    const std::string_view BOM = "\xEF\xBB\xBF";
    // Without this, a first line "[Window00]" would start with byte 0xEF, not '[', and fail as a
    // malformed key=value line.
    std::istringstream lines(text.starts_with(BOM) ? text.substr(BOM.size()) : text);
    std::string raw;
    while (std::getline(lines, raw)) {
      ++line_;
      // A CRLF line ending leaves '\r' at the end of raw; trim removes it as whitespace.
      std::string content = trim(strip_comment(raw));
      if (content.empty()) continue;
      if (content.front() == '[') {
        section(content);
      } else {
        entry(content);
      }
    }
    PanelConfig config;
    config.origin = origin_;
    // A title whose number has no [WindowNN] section is dropped here.
    for (auto& [number, window] : windows_) {
      if (auto title = titles_.find(number); title != titles_.end()) window.title = title->second;
      config.windows.push_back(std::move(window));
    }
    return config;
  }

 private:
  [[noreturn]] void fail(const std::string& expected) const {
    throw HostError(origin_ + ":" + std::to_string(line_) + ": expected " + expected);
  }

  void section(const std::string& content) {
    // A lone "[" fails here, before substr(1, size - 2) could underflow.
    if (content.back() != ']') fail("[section] with a closing ]");
    const std::string written = trim(content.substr(1, content.size() - 2));
    std::string name = lower(written);
    if (name.empty()) fail("a section name between [ and ]");
    // Every new section ends the previous one, so keys under [Views] or similar are never credited
    // to the window above them.
    window_ = nullptr;
    in_titles_ = name == "window titles";
    if (auto number = numbered(name, "window")) {
      if (windows_.count(*number) != 0) fail("each [WindowNN] section once; " + written + " is repeated");
      PanelWindowEntry& window = windows_[*number];
      window.number = *number;
      window.line = line_;
      window_ = &window;
    }
  }

  void entry(const std::string& content) {
    std::size_t equals = content.find('=');
    if (equals == std::string::npos) fail("key=value or [section]");
    const std::string written = trim(content.substr(0, equals));
    std::string key = lower(written);
    std::string value = trim(content.substr(equals + 1));
    if (key.empty()) fail("a key before '='");
    // Before any section header, both window_ and in_titles_ are unset, so such keys are read
    // past.
    if (in_titles_) {
      auto number = numbered(key, "window");
      if (!number) fail("WindowNN=Title");
      // Unlike gauges, a repeated WindowNN title replaces the earlier one.
      titles_[*number] = value;
    } else if (window_ != nullptr) {
      window_entry(key, value);
    }
    // Keys of other sections are read past.
  }

  void window_entry(const std::string& key, const std::string& value) {
    PanelWindowEntry& window = *window_;
    if (key == "file") {
      if (value.empty()) fail("file=BACKGROUND.bmp");
      // A background travels with the panel: it is a file of the panel's own
      // folder, never a path to elsewhere on the machine.
      if (!is_plain_file_name(value)) {
        fail("file=BACKGROUND.bmp naming a file in the panel's own folder, not '" + value + "'");
      }
      window.file = value;
    } else if (key == "size_mm") {
      auto parts = split(value, ',');
      // Exactly two parts are needed: "1024" or "1,2,3" is refused.
      std::optional<int> w = parts.size() == 2 ? parse_int(parts[0]) : std::nullopt;
      std::optional<int> h = parts.size() == 2 ? parse_int(parts[1]) : std::nullopt;
      if (!w || !h || *w <= 0 || *h <= 0) fail("size_mm=W,H with W and H above 0");
      window.size_mm = std::make_pair(*w, *h);
    } else if (key == "position") {
      auto position = parse_int(value);
      if (!position || *position < 0 || *position > 8) fail("position=0..8");
      window.position = *position;
    } else if (key == "visible") {
      auto visible = parse_int(value);
      if (!visible || (*visible != 0 && *visible != 1)) fail("visible=0 or visible=1");
      window.visible = *visible == 1;
    } else if (auto number = numbered(key, "gauge")) {
      gauge_entry(window, *number, value);
    }
  }

  void gauge_entry(PanelWindowEntry& window, int number, const std::string& value) {
    const char* shape = "gaugeNN=module!gauge, x, y[, w[, h[, parameters]]]";
    // The parameter string, after the fifth comma, may hold commas of its own.
    std::size_t fifth_comma = std::string::npos;
    // Each search starts one past the previous comma. If fewer than five commas exist, fifth_comma
    // ends as npos and substr takes the whole value. For "Sound!sound, 2, 2, 3, 3, ./a,b" it stops
    // after the second 3, giving five fields and parameters "./a,b".
    for (int commas = 0; commas < 5; ++commas) {
      fifth_comma = value.find(',', fifth_comma == std::string::npos ? 0 : fifth_comma + 1);
      if (fifth_comma == std::string::npos) break;
    }
    auto parts = split(value.substr(0, fifth_comma), ',');
    if (parts.size() < 3) fail(shape);
    std::size_t bang = parts[0].find('!');
    // Refuses "!g" (no module) and "m!" (no gauge name). Only the first '!' splits, so a gauge
    // name may hold more.
    if (bang == std::string::npos || bang == 0 || bang + 1 == parts[0].size()) fail(shape);
    PanelGaugeEntry gauge;
    gauge.number = number;
    gauge.line = line_;
    gauge.module = trim(parts[0].substr(0, bang));
    gauge.gauge = trim(parts[0].substr(bang + 1));
    if (fifth_comma != std::string::npos) gauge.parameters = trim(value.substr(fifth_comma + 1));
    // Modules are looked up by name in the gauge folders only: a name that
    // could reach any other file is refused before any file is opened.
    if (!is_plain_file_name(gauge.module)) {
      fail("a module name without folders (a file of the gauge folders), not '" + gauge.module + "'");
    }
    // A module file's name matches in any case: its first spelling stands for all.
    gauge.module = module_spellings_.try_emplace(lower(gauge.module), gauge.module).first->second;
    auto x = parse_int(parts[1]);
    auto y = parse_int(parts[2]);
    // The default of 1 only lets the w check pass when no width is given; width itself stays
    // unset.
    auto w = parts.size() >= 4 ? parse_int(parts[3]) : std::optional<int>(1);
    if (!x || !y || !w || *w <= 0) fail(shape + std::string(" with whole numbers and w above 0"));
    gauge.x = *x;
    gauge.y = *y;
    if (parts.size() >= 4) gauge.width = *w;
    if (parts.size() >= 5) {
      auto h = parse_int(parts[4]);
      if (!h || *h <= 0) fail(shape + std::string(" with whole numbers and h above 0"));
      gauge.height = *h;
    }
    // The sums are taken in long long so the check cannot overflow itself; an absent size counts
    // as 0. With x = 2147483000 and w = 1000 the line is refused. Negative x or y are allowed.
    if (static_cast<long long>(gauge.x) + gauge.width.value_or(0) > INT_MAX ||
        static_cast<long long>(gauge.y) + gauge.height.value_or(0) > INT_MAX) {
      fail(shape + std::string(" with x + w and y + h within the 32-bit range"));
    }
    // A repeated gaugeNN: the first counts, as the platform's profile reader
    // finds the first of a key.
    for (const PanelGaugeEntry& other : window.gauges) {
      // The repeat is dropped only after it has been fully checked, so a malformed repeat still
      // fails the file.
      if (other.number == number) return;
    }
    window.gauges.push_back(std::move(gauge));
  }

  std::string origin_;
  int line_ = 0;
  bool in_titles_ = false;
  PanelWindowEntry* window_ = nullptr;
  std::map<int, PanelWindowEntry> windows_;
  std::map<int, std::string> titles_;
  std::map<std::string, std::string> module_spellings_;  // lower case -> first spelling
};

}  // namespace

PanelConfig parse_panel_config(const std::string& text, const std::string& origin) { return Reader(origin).read(text); }

// Uses the error_code overloads, so filesystem errors yield an empty or partial result instead of
// exceptions. If the folder cannot be opened, the loop does not run and the result is empty.
std::filesystem::path find_module_file(const std::filesystem::path& folder, const std::string& module,
                                       const std::string& extension) {
  namespace fs = std::filesystem;
  if (!is_plain_file_name(module)) return {};
  const std::string wanted = module + extension;
  std::error_code error;
  if (fs::is_regular_file(folder / wanted, error)) return folder / wanted;
  const std::string wanted_lower = lower(wanted);
  fs::path found;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path name = it->path().filename();
    std::error_code kind_error;
    if (lower(name.string()) != wanted_lower || !fs::is_regular_file(it->path(), kind_error)) continue;
    // Among names that match in any case, the one that sorts lowest wins, so the result does not
    // depend on directory listing order.
    if (found.empty() || name < found.filename()) found = it->path();
  }
  return found;
}

PanelConfig read_panel_config(const std::filesystem::path& path) {
  const std::string text = read_input_file(path, MAX_TEXT_FILE_BYTES, "panel.cfg");
  // An empty file is refused here, so it never reaches the parser.
  if (text.empty()) throw HostError("cannot read panel.cfg " + path.string() + ": the file is empty");
  PanelConfig config = parse_panel_config(text, path.string());
  // parse_panel_config alone accepts text without windows (for example, titles only); a file read
  // from disk does not.
  if (config.windows.empty()) throw HostError(path.string() + ": expected at least one [WindowNN] section");
  // Only set here; parse_panel_config leaves folder empty.
  config.folder = path.parent_path();
  return config;
}

}  // namespace panelhost
