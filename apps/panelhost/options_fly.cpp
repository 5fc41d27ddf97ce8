// `fly`: its option table, the reader of its line (the panel folders of
// PANELHOST_PANEL_PATH when none are given) and the command itself.
#include <cstdlib>

#include "command_reading.h"
#include "own_folders.h"

namespace panelhost::cli {

namespace {

using FlyOption = Option<FlyRequest>;

// The x87 control word every call into an emulated (.gau) module starts with.
Problem control_word(FlyRequest& line, OptionWords& words) {
  // Takes::VALUE makes the walk step onto the word after --control-word, so this is that word.
  const std::string& word = words.value();
  char* end = nullptr;
  // Base 0 reads "0x027F" as hex, "0777" as octal and "639" as decimal.
  const unsigned long value = std::strtoul(word.c_str(), &end, 0);
  // An empty word leaves `end` at its '\0', so without the empty check it would pass as 0.
  // "0x10000" (65536) is over 0xFFFF and refused.
  if (word.empty() || *end != '\0' || value > 0xFFFF) {
    return "--control-word wants a 16-bit number, not '" + escaped(word) + "'";
  }
  // Each --control-word replaces the callback, so the last one given counts; the parsed value is
  // captured by copy.
  line.options.prepare_panel = [value](Panel& panel) { panel.set_control_word(static_cast<std::uint16_t>(value)); };
  return std::nullopt;
}

// Rows are matched by their exact name. The lambdas capture nothing, so each converts to the plain
// function pointer `apply` needs in a constexpr table.
constexpr FlyOption FLY_OPTIONS[] = {
    {"--out", Takes::VALUE, "DIR", false, "the folder of the flight's output (default flight-output/NAME)",
     [](FlyRequest& line, OptionWords& words) -> Problem {
       // Assigned, not appended, so a repeated --out keeps the last folder.
       line.options.output = words.value();
       return std::nullopt;
     }},
    {"--gauges", Takes::VALUE, "DIR", true, "a folder of gauge modules (default: the panel's own)",
     [](FlyRequest& line, OptionWords& words) -> Problem {
       // Every --gauges adds a folder in the order given.
       line.options.gauge_folders.emplace_back(words.value());
       return std::nullopt;
     }},
    {"--panels", Takes::VALUE, "DIR", true,
     "a folder where 'panel NAME' looks (default PANELHOST_PANEL_PATH, else the program's own)",
     [](FlyRequest& line, OptionWords& words) -> Problem {
       line.options.panel_folders.emplace_back(words.value());
       return std::nullopt;
     }},
    {"--no-report", Takes::NOTHING, "", false, "write no report page",
     [](FlyRequest& line, OptionWords&) -> Problem {
       // A flag takes no words, so `words` is left untouched.
       line.options.report = false;
       return std::nullopt;
     }},
    {"--control-word", Takes::VALUE, "WORD", false,
     "the x87 control word calls into emulated modules start with (default 0x027F)", control_word},
    {"--strict", Takes::NOTHING, "", false, STRICT_HELP,
     [](FlyRequest& line, OptionWords&) -> Problem {
       line.options.strict_modules = true;
       return std::nullopt;
     }},
};

// The ':'-separated folders of an environment variable; none when unset.
std::vector<std::filesystem::path> folders_from_environment(const char* variable) {
  std::vector<std::filesystem::path> folders;
  const char* env = std::getenv(variable);
  if (env == nullptr) return folders;
  const std::string list = env;
  std::size_t start = 0;
  // Testing `start <= size` lets the part after the last ':' be read, and empty parts are skipped.
  // "a::b:" gives a (0..1), skips 2..2, gives b (3..4), skips 5..5, then stops at start 6.
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) folders.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

}  // namespace

std::span<const Option<FlyRequest>> fly_options() { return FLY_OPTIONS; }

std::optional<FlyRequest> read_fly_arguments(const std::vector<std::string>& args, std::FILE* err) {
  FlyRequest request;
  // The flight's progress goes to the error stream, not to `out`.
  request.options.progress = err;
  std::vector<std::string> operands;
  if (!read_line<FlyRequest>("fly", FLY_OPTIONS, args, request, operands, 1, err)) return std::nullopt;
  // The walk only caps operands at one, so whether one was given is checked here.
  if (operands.empty()) {
    wrong_line("fly", "needs a SCENARIO", err);
    return std::nullopt;
  }
  request.scenario = operands.front();
  if (request.options.panel_folders.empty()) {
    // PANELHOST_PANEL_PATH is read only when no --panels was given; when it yields none as well,
    // fly_command falls back to the program's own folder.
    request.options.panel_folders = folders_from_environment("PANELHOST_PANEL_PATH");
  }
  if (request.options.output.empty()) {
    // "dir/a.scenario" gives flight-output/a.
    request.options.output = std::filesystem::path("flight-output") / request.scenario.stem();
  }
  return request;
}

int fly_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, AfterCommand after) {
  std::optional<FlyRequest> request = read_fly_arguments(args, err);
  if (!request) return 2;
  // Tells the flight whether the program ends right after the command.
  request->options.end_of_program = after == AfterCommand::PROGRAM_ENDS;
  // The program's own panel folder last of all; its own modules for its own
  // panels, as for render and serve.
  const OwnFolders own = own_folders();
  if (request->options.panel_folders.empty()) request->options.panel_folders = {own.panels};
  // `own` is copied into the callback, so it stays usable for as long as run_scenario keeps the
  // callback.
  request->options.gauge_folders_for = [own](const std::filesystem::path& panel_cfg) {
    return gauge_folders_for(panel_cfg, own);
  };
  const flight::ScenarioResult result = flight::run_scenario(request->scenario, request->options, out);
  // Any nonzero status gives exit code 1, whatever its value.
  if (result.status != 0) {
    // The failure line is escaped already (run_scenario).
    std::fprintf(err, "panelhost: %s\n", result.failure.c_str());
    return 1;
  }
  return 0;
}

}  // namespace panelhost::cli
