// A scenario flown live (LiveSession::load_scenario): its lines run in the
// session's clock from where the panel stands, one `run` update at a time,
// its checks counted and its failures kept with their line numbers.
#include <algorithm>
#include <cmath>

#include "event_names.h"
#include "live_session.h"
#include "runtime/input_file.h"
#include "scenario_words.h"
#include "session_text.h"

namespace panelhost::serve {

namespace {

// The words of a scenario line: blanks separate them, double quotes hold
// blanks, '#' outside quotes starts a comment.
std::vector<std::string> scenario_words(const std::string& line) {
  // A word is pushed only when `any` is set, so a run of blanks gives no empty words, but `""`
  // gives one empty word because the quote itself sets `any`; for example `set X ""` yields three
  // words, the last empty.
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : line) {
    // Quotes are dropped and only toggle the mode, so they can join text across them: `a"b c"d` is
    // the one word `ab cd`.
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && c == '#') {
      // Only a '#' outside quotes ends the line; inside quotes it stays part of the word.
      break;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  // The last word has no blank after it and is pushed here; an unclosed quote simply runs to the
  // end of the line.
  if (any) words.push_back(word);
  return words;
}

// Upper bound on the lines one scenario may hold; load_scenario checks it while splitting, so a
// larger text is refused as soon as the line past the limit is seen.
constexpr std::size_t MAX_SCENARIO_LINES = 200000;

}  // namespace

// Lines are split on '\n' only and kept one for one, blank and comment lines included, so a line's
// index plus one is the number player_fail reports. A final newline adds no empty last line, since
// the loop stops when `start` reaches the end.
std::optional<InputError> LiveSession::load_scenario(const std::string& text) {
  Player player;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    player.lines.push_back(text.substr(start, end - start));
    // The check follows the push, so exactly MAX_SCENARIO_LINES lines pass and one more fails.
    if (player.lines.size() > MAX_SCENARIO_LINES) {
      return InputError{"a scenario holds at most " + std::to_string(MAX_SCENARIO_LINES) + " lines"};
    }
    start = end + 1;
  }
  bool any = false;
  // Blank and comment-only lines split into no words, so a text made only of them is refused
  // before the session is touched.
  for (const std::string& line : player.lines) any = any || !scenario_words(line).empty();
  if (!any) return InputError{"the scenario holds no command"};
  // The lock is taken only after all parsing, so a refused text leaves the running session and any
  // earlier player as they were.
  std::lock_guard lock(mutex_);
  person_input();
  // A press left held is released first, and the release is noted, so the new scenario starts with
  // the mouse up.
  if (pressed_) {
    scene_->mouse_up();
    note("release");
    pressed_ = false;
  }
  // Any earlier scenario is dropped here, with its progress, checks and failures.
  player_ = std::move(player);
  return std::nullopt;
}

std::string LiveSession::player_fail(const std::string& message) {
  return "line " + std::to_string(player_->next) + ": " + message;
}

void LiveSession::player_run() {
  if (!player_ || player_->status != "flying") return;
  // A run of N updates takes its first update when its line is read and leaves N-1 here. For `run
  // 3` read at update k, updates k+1 and k+2 only count down, and the next line runs at k+3.
  if (player_->run_left > 0) {
    --player_->run_left;
    return;
  }
  // Within one update, lines run one after another until a run takes the update or the lines end.
  while (player_->next < player_->lines.size()) {
    // The line is copied, not referenced: player_line may insert lines into the same vector, which
    // can reallocate it.
    const std::string line = player_->lines[player_->next++];
    bool goes_on = true;
    try {
      goes_on = player_line(line);
    } catch (const std::exception& error) {
      player_->failures.push_back(player_fail(escaped(without_paths(error.what()))));
      player_->status = "stopped";
      return;
    }
    if (!goes_on) return;
  }
  // The status becomes "done" only after every line, including the last run's updates, has been
  // used up.
  player_->status = "done";
}

// One line; false when it is a run that takes this update.
bool LiveSession::player_line(const std::string& line) {
  using flight::ScenarioError;
  const std::vector<std::string> w = scenario_words(line);
  // Blank and comment lines take no update.
  if (w.empty()) return true;
  const std::string& command = w[0];
  auto point = [&](const std::string& word) {
    // A point needs a comma and must not hold a colon, so only the X,Y pixel form reaches
    // flight::coordinates.
    if (word.find(',') == std::string::npos || word.find(':') != std::string::npos) {
      throw ScenarioError("the live panel takes points as X,Y in panel pixels, not '" + word + "'");
    }
    auto [x, y] = flight::coordinates(word, word);
    // A point must lie in [0,width) × [0,height); it is then floored to whole pixels.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) throw ScenarioError("'" + word + "' is outside the panel");
    return std::pair<double, double>{std::floor(x), std::floor(y)};
  };
  // Commands that take updates are unfolded into lines run one by one.
  auto insert = [&](std::vector<std::string> lines) {
    // `next` already points past the current line, so the unfolded lines run straight after it,
    // ahead of the rest of the scenario.
    player_->lines.insert(player_->lines.begin() + static_cast<std::ptrdiff_t>(player_->next), lines.begin(),
                          lines.end());
  };
  if (command == "run") {
    if (w.size() != 2) throw ScenarioError("expected: run DURATION");
    const std::uint64_t updates = flight::duration_updates(w[1]);
    if (updates == 0) return true;
    // The current update is the run's first one, hence the minus one; `run` of zero updates takes
    // no update at all.
    player_->run_left = updates - 1;
    return false;
  }
  if (command == "aircraft") {
    if (w.size() < 2) throw ScenarioError("expected: aircraft cold | running | flight ALT IAS | on | off | ...");
    const std::string& what = w[1];
    if (what == "on" || what == "off") {
      switch_locked(Switch::MODEL, what == "on");
    } else if ((what == "brake" || what == "lights") && w.size() == 3 && (w[2] == "on" || w[2] == "off")) {
      switch_locked(what == "brake" ? Switch::BRAKE : Switch::LIGHTS, w[2] == "on");
    } else if (what == "cold" || what == "running" || (what == "flight" && w.size() == 4)) {
      model_->state() = what == "cold"      ? aircraft::AircraftModel::cold_and_dark()
                        : what == "running" ? aircraft::AircraftModel::engines_running_on_runway()
                                            : aircraft::AircraftModel::in_flight(flight::number(w[2], "altitude"),
                                                                                 flight::number(w[3], "airspeed"));
      model_->set_enabled(true);
      note(line);
    } else {
      throw ScenarioError(
          "expected: aircraft cold | running | flight ALT IAS | on | off | brake on|off | lights on|off");
    }
    return true;
  }
  if (command == "set") {
    if (w.size() != 3) throw ScenarioError("expected: set TOKEN VALUE");
    const std::uint32_t token = flight::token(w[1]);
    const double value = flight::number(w[2], "value");
    scene_->panel().set_var(token, value);
    note("set " + hex(token) + " " + exact(value));
    return true;
  }
  // `press`, `move`, `release`, `click` and `drag` with the wrong word count fall past every
  // branch and end at the "cannot run" error.
  if (command == "press" && w.size() == 2) {
    auto [x, y] = point(w[1]);
    mouse_locked(MouseAction::DOWN, x, y);
    return true;
  }
  if (command == "move" && w.size() == 2) {
    auto [x, y] = point(w[1]);
    mouse_locked(MouseAction::MOVE, x, y);
    return true;
  }
  if (command == "release" && w.size() == 1) {
    mouse_locked(MouseAction::UP, 0, 0);
    return true;
  }
  if (command == "click" && (w.size() == 2 || w.size() == 3)) {
    // The point is checked here only for its error; the press lines carry the word as written.
    point(w[1]);
    const int times = w.size() == 3 ? flight::whole_number(w[2], "number of clicks", 1) : 1;
    std::vector<std::string> lines;
    for (int i = 0; i < times && i < 10000; ++i) {
      // Clicks after the first are one update apart. `click 5,5 2` becomes: press 5,5, release,
      // run 1, press 5,5, release.
      if (i > 0) lines.push_back("run 1");
      lines.push_back("press " + w[1]);
      lines.push_back("release");
    }
    insert(lines);
    return true;
  }
  if (command == "drag" && (w.size() == 3 || w.size() == 4)) {
    auto [x0, y0] = point(w[1]);
    auto [x1, y1] = point(w[2]);
    // Without a count there are 10 steps; any count is held to at most 10000.
    const int steps = std::min(w.size() == 4 ? flight::whole_number(w[3], "number of steps", 1) : 10, 10000);
    std::vector<std::string> lines{"press " + w[1]};
    for (int i = 1; i <= steps; ++i) {
      const double f = static_cast<double>(i) / steps;
      lines.push_back("run 1");
      // Each move is written out and parsed again by `point`, which floors it. Dragging 0,0 to 5,0
      // in 2 steps moves to 2.5,0 (drawn as 2,0) and then 5,0, with one update before each move.
      lines.push_back("move " + exact(x0 + (x1 - x0) * f) + "," + exact(y0 + (y1 - y0) * f));
    }
    lines.push_back("release");
    insert(lines);
    return true;
  }
  if (command == "mark") {
    // Later expect-event checks see only the events gathered in since_mark after this point.
    player_->since_mark.clear();
    return true;
  }
  if (command == "expect-event" || command == "expect-no-event") {
    if (w.size() < 2 || w.size() > 3) throw ScenarioError("expected: " + command + " ID [VALUE]");
    const std::uint32_t id = flight::token(w[1]);
    auto sent = player_->since_mark.find(id);
    bool held;
    if (command == "expect-no-event") {
      held = sent == player_->since_mark.end();
    } else if (w.size() == 3) {
      const double value = flight::number(w[2], "event value");
      // With a value, the event must have been sent with exactly that value at least once since
      // the mark.
      held = sent != player_->since_mark.end() &&
             std::find(sent->second.begin(), sent->second.end(), value) != sent->second.end();
    } else {
      held = sent != player_->since_mark.end();
    }
    if (held) {
      ++player_->checks;
    } else {
      // A failed check is recorded with the event's name; the scenario goes on.
      player_->failures.push_back(player_fail(command + " " + hex(id) + (w.size() == 3 ? " " + w[2] : "") +
                                              " did not hold (" + flight::key_event_name(id) + ")"));
    }
    return true;
  }
  if (command == "expect-var") {
    if (w.size() != 4) throw ScenarioError("expected: expect-var TOKEN OP VALUE");
    const std::uint32_t token = flight::token(w[1]);
    const flight::Comparison op = flight::comparison(w[2]);
    const double reference = flight::number(w[3], "value");
    // The variable is read as it stands at this update.
    const double value = scene_->panel().var(token);
    if (op.holds(value, reference)) {
      ++player_->checks;
    } else {
      player_->failures.push_back(
          player_fail("expect-var " + hex(token) + " " + w[2] + " " + w[3] + ": it is " + exact(value)));
    }
    return true;
  }
  // Lines that load a panel or shape a report: the live panel stays as it is.
  static const char* const passed_over[] = {"panel",       "probe",        "record",    "phase",  "snapshot",
                                            "title",       "plot",         "echo",      "area",   "expect",
                                            "expect-text", "expect-value", "run-until", "include"};
  for (const char* word : passed_over) {
    if (command == word) return true;
  }
  // Every other command, and the known ones with the wrong word count, stops the scenario here.
  throw ScenarioError("the live panel cannot run '" + line + "'");
}

}  // namespace panelhost::serve
