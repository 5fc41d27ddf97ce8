// The command lines of `inspect` and `run`: their option tables and readers.
#include <cctype>

#include "command_reading.h"

namespace panelhost::cli {

namespace {

// --- inspect

using InspectOption = Option<InspectRequest>;

// --resources and --exports apply to a module, while --gauges and --strict apply to a panel.
// read_inspect_arguments enforces these pairings after the whole line is parsed, since the table
// rows cannot see each other.
constexpr InspectOption INSPECT_OPTIONS[] = {
    {"--resources", Takes::NOTHING, "", false, "list a .gau's bitmaps: number, width x height, bit depth",
     [](InspectRequest& request, OptionWords&) -> Problem {
       request.resources = true;
       return std::nullopt;
     }},
    {"--exports", Takes::NOTHING, "", false, "list a .gau's exports and the functions it imports",
     [](InspectRequest& request, OptionWords&) -> Problem {
       request.exports = true;
       return std::nullopt;
     }},
    {"--gauges", Takes::VALUE, "DIR", true, "a folder of a panel's gauge modules (default: the panel's own)",
     [](InspectRequest& request, OptionWords& words) -> Problem {
       request.gauge_folders.emplace_back(words.value());
       return std::nullopt;
     }},
    {"--strict", Takes::NOTHING, "", false, STRICT_HELP,
     [](InspectRequest& request, OptionWords&) -> Problem {
       request.strict = true;
       return std::nullopt;
     }},
};

// --- run

using RunOption = Option<RunRequest>;

constexpr RunOption RUN_OPTIONS[] = {
    {"--gauges", Takes::VALUE, "DIR", true, "a folder 'load NAME' finds NAME.so in (default PANELHOST_MODULE_PATH)",
     [](RunRequest& request, OptionWords& words) -> Problem {
       request.gauge_folders.emplace_back(words.value());
       return std::nullopt;
     }},
};

}  // namespace

std::span<const Option<InspectRequest>> inspect_options() { return INSPECT_OPTIONS; }

std::span<const Option<RunRequest>> run_options() { return RUN_OPTIONS; }

// The check ignores case, so "Panel.CFG" names a panel. "panel.cfg.bak" does not, because
// extension() takes only the part after the last dot.
bool names_panel_file(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // Each char goes through unsigned char because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".cfg";
}

std::optional<InspectRequest> read_inspect_arguments(const std::vector<std::string>& args, std::FILE* err) {
  InspectRequest request;
  std::vector<std::string> operands;
  if (!read_line<InspectRequest>("inspect", INSPECT_OPTIONS, args, request, operands, 1, err)) return std::nullopt;
  // The rules are tried in order, so only the first one broken is reported. Every failing branch
  // falls through to the nullopt at the end.
  if (operands.empty()) {
    wrong_line("inspect", "needs a MODULE", err);
  } else if (request.resources && request.exports) {
    wrong_line("inspect", "--resources and --exports, one at a time", err);
  } else if (names_panel_file(operands.front()) && (request.resources || request.exports)) {
    wrong_line("inspect", "--resources and --exports take a module, not a panel", err);
  } else if (!names_panel_file(operands.front()) && (request.strict || !request.gauge_folders.empty())) {
    wrong_line("inspect", "--gauges and --strict take a panel (PANEL.cfg), not a module", err);
  } else {
    // Only the first operand is used, as the module or panel to inspect.
    request.module = operands.front();
    return request;
  }
  return std::nullopt;
}

std::optional<RunRequest> read_run_arguments(const std::vector<std::string>& args, std::FILE* err) {
  RunRequest request;
  std::vector<std::string> operands;
  if (!read_line<RunRequest>("run", RUN_OPTIONS, args, request, operands, 1, err, true)) return std::nullopt;
  if (operands.empty()) {
    wrong_line("run", "needs a SCRIPT (a path, or - for standard input)", err);
    return std::nullopt;
  }
  // The script is stored exactly as given, including "-". Reading standard input for it is left to
  // whoever uses the request.
  request.script = operands.front();
  return request;
}

}  // namespace panelhost::cli
