// libFuzzer harness over scenario scripts, built twice:
//  - scenario_parse_fuzz: the text alone, with no panel folders and no gauge
//    folders: every line is split, read and dispatched, and a command that
//    needs a panel or an aircraft stops the run;
//  - scenario_flight_fuzz (SCENARIO_FLIGHT): the text after two lines that
//    load the default panel and put the aircraft in flight, so the commands
//    fly the real modules for a short while.
// Either way the run ends with every check held or with one "FILE:LINE:
// message" failure. Inputs that would read files outside the scratch folder,
// or fly longer than a few seconds, are left out.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "scenario.h"
#include "script/script.h"

namespace {

#ifdef SCENARIO_FLIGHT
constexpr const char* PRELUDE = "panel turboprop\naircraft flight 5000 180\n";
constexpr double MAX_UPDATES = 90.0;  // per duration or count word
#else
constexpr const char* PRELUDE = "";
constexpr double MAX_UPDATES = 1e12;
#endif

// How many updates a duration or count word asks for ("90", "0x20", "2.5s"),
// or 0 when the word is no number.
double updates_asked(std::string word) {
  double scale = 1.0;
  if (!word.empty() && word.back() == 's') {
    word.pop_back();
    scale = 18.0;
  }
  if (word.empty()) return 0.0;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(word.c_str(), &end);
  if (end != word.c_str() + word.size()) return 0.0;
  return std::isfinite(value) ? std::fabs(value) * scale : HUGE_VAL;
}

bool within_bounds(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> words;
    try {
      words = panelhost::split_script_words(line);
    } catch (const std::runtime_error&) {
      continue;
    }
    if (words.empty()) continue;
    const std::string& command = words[0];
    // Other files: only names inside the scratch folder (a panel by name is
    // looked up in the panel folders).
    if (command == "include" || command == "panel") {
      for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i].find('/') != std::string::npos || words[i].find("..") != std::string::npos) return false;
      }
    }
    if (command == "run" || command == "run-until" || command == "click" || command == "drag" || command == "record") {
      for (std::size_t i = 1; i < words.size(); ++i) {
        if (updates_asked(words[i]) > MAX_UPDATES) return false;
      }
    }
  }
  return true;
}

#ifdef SCENARIO_FLIGHT
const fuzzsupport::PinnedModules& pinned() {
  static const auto* modules = new fuzzsupport::PinnedModules(
      {ENGINE_MODULE_DIR "/engine_panel.so", AUTOPILOT_MODULE_DIR "/autopilot_panel.so"});
  return *modules;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (input.find('\0') != std::string::npos || !within_bounds(input)) return 0;
  const std::string text = PRELUDE + input;
  const auto file =
      fuzzsupport::write_file("fuzz.scenario", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  flight::ScenarioOptions options;
  options.output = fuzzsupport::scratch() / "out";
  options.report = false;
#ifdef SCENARIO_FLIGHT
  options.panel_folders = {PANELS_DIR};
  options.gauge_folders = {ENGINE_MODULE_DIR, AUTOPILOT_MODULE_DIR};
  pinned().restore();
#endif
  std::FILE* out = std::fopen("/dev/null", "w");
  flight::ScenarioResult result;
  try {
    result = flight::run_scenario(file, options, out);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "exception left the scenario runner: %s\n", error.what());
    std::abort();
  }
  std::fclose(out);
  if (result.status != 0) {
    fuzzsupport::check_message(result.failure, file.string() + ":");
  } else if (!result.failure.empty()) {
    std::fprintf(stderr, "a flight that held every check has a failure: %s\n", result.failure.c_str());
    std::abort();
  }
#ifdef SCENARIO_FLIGHT
  if (result.status != 0 && result.failure.rfind(file.string() + ":1:", 0) == 0) {
    std::fprintf(stderr, "the default panel did not load: %s\n", result.failure.c_str());
    std::abort();
  }
#endif
  return 0;
}
