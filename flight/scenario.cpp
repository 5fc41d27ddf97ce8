// Running a scenario: the Runner's way in (run), and reading the scenario's
// files line by line, includes among them, within the limits of scenario.h.
#include <sstream>
#include <stdexcept>

#include "runner.h"
#include "runtime/input_file.h"
#include "runtime/output_file.h"
#include "runtime/values.h"
#include "script/script.h"

namespace flight {

namespace {

constexpr std::size_t MAX_INCLUDE_DEPTH = 8;
// All the lines and bytes that a scenario and its includes may read
// together: an include repeated at every level of nesting cannot make the
// runner read without end.
constexpr std::uint64_t MAX_SCENARIO_LINES = 200000;
constexpr std::uint64_t MAX_SCENARIO_BYTES = 64u << 20;

// Whether the scenario text has at least one command (a line that is not
// blank or a comment; a line that does not even split counts, so that its
// error is reported where it stands).
bool has_command(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    try {
      if (!panelhost::split_script_words(line).empty()) return true;
    } catch (const std::runtime_error&) {
      return true;
    }
  }
  return false;
}

}  // namespace

ScenarioResult run_scenario(const std::filesystem::path& file, const ScenarioOptions& options, std::FILE* out) {
  if (options.end_of_program) {
    // Reachable from here until the program ends: not a leak.
    static Runner* left_for_exit = nullptr;
    left_for_exit = new Runner(options, out);
    ScenarioResult result = left_for_exit->run(file);
    left_for_exit->end_threads();
    return result;
  }
  Runner runner(options, out);
  return runner.run(file);
}

Runner::Runner(const ScenarioOptions& options, std::FILE* out) : options_(options), out_(out) { answer_probes(); }

ScenarioResult Runner::run(const std::filesystem::path& file) {
  ScenarioResult result;
  try {
    // The scenario is read, and found to hold commands, before anything
    // is written.
    const std::string text = read_scenario(file);
    if (!has_command(text)) throw ScenarioError(file.string() + ": no commands (the scenario is empty)");
    if (const std::string why = panelhost::make_folders(options_.output); !why.empty()) {
      throw ScenarioError("cannot make the output folder " + options_.output.string() + ": " + why);
    }
    lights_ahead_ = lights_named(text);
    run_lines(file, text);
  } catch (const std::exception& e) {
    result.status = 1;
    result.failure = panelhost::escaped(where() + e.what());
  }
  // A snapshot that could not be written was taken before any line that
  // failed after it: its error is the one reported.
  if (const std::string failure = finish_snapshots(); !failure.empty()) {
    result.status = 1;
    result.failure = panelhost::escaped(failure);
  }
  // What was flown is written out either way; a failed run gets no report
  // page but keeps its data for a look at what went wrong.
  stack_.clear();
  try {
    finish(file, result, result.status == 0);
  } catch (const std::exception& e) {
    if (result.status == 0) {
      result.status = 1;
      result.failure = panelhost::escaped(e.what());
    }
  }
  result.checks = checks_;
  result.simulated_s = seconds();
  return result;
}

std::string Runner::where() const {
  if (stack_.empty()) return "";
  return stack_.back().file.string() + ":" + std::to_string(stack_.back().line) + ": ";
}

std::string Runner::read_scenario(const std::filesystem::path& file) {
  if (stack_.size() > MAX_INCLUDE_DEPTH) {
    throw ScenarioError("includes nest deeper than " + std::to_string(MAX_INCLUDE_DEPTH));
  }
  std::string text;
  try {
    text = panelhost::read_input_file(file, panelhost::MAX_TEXT_FILE_BYTES, "scenario");
  } catch (const panelhost::HostError& e) {
    throw ScenarioError(e.what());
  }
  bytes_read_ += text.size();
  if (bytes_read_ > MAX_SCENARIO_BYTES) {
    throw ScenarioError("the scenario and its includes come to more than " + std::to_string(MAX_SCENARIO_BYTES) +
                        " bytes in all");
  }
  return text;
}

void Runner::run_lines(const std::filesystem::path& file, const std::string& text) {
  stack_.push_back({file, 0});
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    ++stack_.back().line;
    if (++lines_read_ > MAX_SCENARIO_LINES) {
      throw ScenarioError("the scenario and its includes run to more than " + std::to_string(MAX_SCENARIO_LINES) +
                          " lines in all");
    }
    Words words;
    try {
      words = panelhost::split_script_words(line);
    } catch (const std::runtime_error& e) {
      throw ScenarioError(e.what());
    }
    // A snapshot that could not be written stops the flight at the next
    // line (its own error is the one reported).
    if (snapshot_failed()) throw ScenarioError("a snapshot could not be written");
    if (!words.empty()) execute(words);
  }
  stack_.pop_back();
}

std::filesystem::path Runner::relative(const std::string& path) const {
  std::filesystem::path p(path);
  if (p.is_absolute()) return p;
  return stack_.back().file.parent_path() / p;
}

void Runner::include_command(const Words& w) {
  const auto path = relative(w[1]);
  run_lines(path, read_scenario(path));
}

}  // namespace flight
