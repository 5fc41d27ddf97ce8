// The option table of every command, the readers that walk them, and the
// commands' descriptions the help, the man page and the completion are made of.
#include "command_parsers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <span>

#include "command_help.h"
#include "command_options.h"
#include "handbook.h"
#include "own_folders.h"
#include "runtime/input_file.h"

namespace panelhost::cli {

namespace {

using Problem = std::optional<std::string>;

// The one line of --strict, for every command that loads a panel.
constexpr std::string_view STRICT_HELP = "a module in no gauge folder is an error, not placeholder boxes";

// --- inspect

using InspectOption = Option<InspectRequest>;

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

// --- render

using RenderOption = Option<RenderRequest>;

std::optional<std::uint32_t> parse_token(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  // strtoull would take a sign or blanks; a token has neither.
  const auto first = static_cast<unsigned char>(text[hex ? 2 : 0]);
  if (hex ? !std::isxdigit(first) : !std::isdigit(first)) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
  if (end != text.c_str() + text.size() || errno == ERANGE || value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::optional<double> parse_real(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || errno == ERANGE) return std::nullopt;
  return value;
}

Problem render_updates(RenderRequest& request, OptionWords& words) {
  const std::string& value = words.value();
  char* end = nullptr;
  errno = 0;
  const long updates = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || end != value.c_str() + value.size() || errno == ERANGE || updates < 0 || updates > 1000000) {
    return "--updates takes a whole number from 0 to 1000000, not '" + escaped(value) + "'";
  }
  request.updates = updates;
  return std::nullopt;
}

Problem render_set(RenderRequest& request, OptionWords& words) {
  const std::string& value = words.value();
  const std::size_t equals = value.find('=');
  const auto token = equals == std::string::npos ? std::nullopt : parse_token(value.substr(0, equals));
  const auto number = equals == std::string::npos ? std::nullopt : parse_real(value.substr(equals + 1));
  if (!token || !number) {
    return "--set takes TOKEN=VALUE (TOKEN decimal or 0x-hex, VALUE a number), not '" + escaped(value) + "'";
  }
  request.sets.emplace_back(*token, *number);
  return std::nullopt;
}

constexpr RenderOption RENDER_OPTIONS[] = {
    {"--panel", Takes::VALUE, "PANEL.cfg", false, "the panel to draw (default: the program's own)",
     [](RenderRequest& request, OptionWords& words) -> Problem {
       request.panel_cfg = words.value();
       return std::nullopt;
     }},
    {"--out", Takes::VALUE, "FRAME.png", false, "the picture to write",
     [](RenderRequest& request, OptionWords& words) -> Problem {
       request.frame = words.value();
       return std::nullopt;
     }},
    {"--updates", Takes::VALUE, "N", false, "panel updates before the picture (default 1)", render_updates},
    {"--set", Takes::VALUE, "TOKEN=VALUE", true, "a host variable set first (TOKEN decimal or 0x-hex)", render_set},
    {"--gauges", Takes::VALUE, "DIR", true, "a folder of gauge modules (default: the panel's own)",
     [](RenderRequest& request, OptionWords& words) -> Problem {
       request.gauge_folders.emplace_back(words.value());
       return std::nullopt;
     }},
    {"--light", Takes::VALUE, "day|dusk|night", false, "the ambient light the panel is seen in (default day)",
     [](RenderRequest& request, OptionWords& words) -> Problem {
       const auto light = panelhost::light_by_name(words.value());
       if (!light) return "--light takes day, dusk or night, not '" + escaped(words.value()) + "'";
       request.light = *light;
       return std::nullopt;
     }},
    {"--strict", Takes::NOTHING, "", false, STRICT_HELP,
     [](RenderRequest& request, OptionWords&) -> Problem {
       request.strict = true;
       return std::nullopt;
     }},
};

// --- fly

using FlyOption = Option<FlyRequest>;

// The x87 control word every call into an emulated (.gau) module starts with.
Problem control_word(FlyRequest& line, OptionWords& words) {
  const std::string& word = words.value();
  char* end = nullptr;
  const unsigned long value = std::strtoul(word.c_str(), &end, 0);
  if (word.empty() || *end != '\0' || value > 0xFFFF) {
    return "--control-word wants a 16-bit number, not '" + escaped(word) + "'";
  }
  line.options.prepare_panel = [value](Panel& panel) { panel.set_control_word(static_cast<std::uint16_t>(value)); };
  return std::nullopt;
}

constexpr FlyOption FLY_OPTIONS[] = {
    {"--out", Takes::VALUE, "DIR", false, "the folder of the flight's output (default flight-output/NAME)",
     [](FlyRequest& line, OptionWords& words) -> Problem {
       line.options.output = words.value();
       return std::nullopt;
     }},
    {"--gauges", Takes::VALUE, "DIR", true, "a folder of gauge modules (default: the panel's own)",
     [](FlyRequest& line, OptionWords& words) -> Problem {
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
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) folders.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

// --- serve

using ServeOption = Option<serve::ServeRequest>;

std::optional<double> real(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
  return value;
}

Problem serve_port(serve::ServeRequest& request, OptionWords& words) {
  const std::string& text = words.value();
  const auto port = real(text);
  if (!port || *port != std::floor(*port) || *port < 0 || *port > 65535) {
    return "--port takes a port number from 0 to 65535, not '" + escaped(text) + "'";
  }
  request.server.port = static_cast<int>(*port);
  return std::nullopt;
}

Problem serve_aircraft(serve::ServeRequest& request, OptionWords& words) {
  using serve::AircraftStart;
  const std::string* kind = words.next();
  if (kind != nullptr && *kind == "cold") {
    request.session.aircraft.kind = AircraftStart::COLD;
  } else if (kind != nullptr && *kind == "running") {
    request.session.aircraft.kind = AircraftStart::RUNNING;
  } else if (kind != nullptr && *kind == "flight") {
    const std::string* altitude_word = words.next();
    const std::string* speed_word = words.next();
    const double altitude = altitude_word != nullptr ? real(*altitude_word).value_or(NAN) : NAN;
    const double speed = speed_word != nullptr ? real(*speed_word).value_or(NAN) : NAN;
    // NaN, for a word that is no number or is missing, is within no range.
    if (!(altitude >= -1000 && altitude <= 40000 && speed >= 60 && speed <= 400)) {
      return "--aircraft flight takes ALT (feet, -1000..40000) and IAS (knots, 60..400)";
    }
    request.session.aircraft = {AircraftStart::FLIGHT, altitude, speed};
  } else {
    return "--aircraft takes cold, running or flight ALT IAS";
  }
  return std::nullopt;
}

constexpr ServeOption SERVE_OPTIONS[] = {
    {"--panel", Takes::VALUE, "PANEL.cfg", false, "the panel to fly (default: the turboprop panel of the build)",
     [](serve::ServeRequest& request, OptionWords& words) -> Problem {
       request.panel_cfg = words.value();
       return std::nullopt;
     }},
    {"--gauges", Takes::VALUE, "DIR", true, "a folder of gauge modules",
     [](serve::ServeRequest& request, OptionWords& words) -> Problem {
       request.session.gauge_folders.emplace_back(words.value());
       return std::nullopt;
     }},
    {"--aircraft", Takes::WORDS, "cold|running|flight ALT IAS", false, "where the aircraft starts (default cold)",
     serve_aircraft},
    {"--port", Takes::VALUE, "N", false, "the port to listen on (default 8018; 0: any free port)", serve_port},
    {"--bind", Takes::VALUE, "ADDR", false, "the address to listen on (default 127.0.0.1)",
     [](serve::ServeRequest& request, OptionWords& words) -> Problem {
       if (words.value().empty()) return "--bind needs an address";
       request.server.bind = words.value();
       return std::nullopt;
     }},
    {"--strict", Takes::NOTHING, "", false, STRICT_HELP,
     [](serve::ServeRequest& request, OptionWords&) -> Problem {
       request.session.strict_modules = true;
       return std::nullopt;
     }},
};

// --- help

struct HelpRequest {};

// Prints a wrong command line as every command words it.
void wrong_line(std::string_view command, const std::string& what, std::FILE* err) {
  const int n = static_cast<int>(command.size());
  std::fprintf(err, "panelhost: %.*s: %s (try 'panelhost help %.*s')\n", n, command.data(), what.c_str(), n,
               command.data());
}

// Walks the line; false, with the fault printed, for a wrong one.
template <class Request>
bool read_line(std::string_view command, std::span<const Option<Request>> table, const std::vector<std::string>& args,
               Request& request, std::vector<std::string>& operands, std::size_t max_operands, std::FILE* err,
               bool dash_operands = false) {
  const auto fault = walk_options<Request>(args, table, request, operands, max_operands, dash_operands);
  if (!fault) return true;
  std::string what;
  switch (fault->kind) {
    case OptionFault::HELP:  // answered before the line is read (asks_for_help): a caller that skips that
      what = "'" + fault->word + "' asks for the command's help";
      break;
    case OptionFault::UNKNOWN_OPTION:
      what = "unknown option '" + escaped(fault->word) + "'";
      break;
    case OptionFault::MISSING_VALUE:
      what = fault->word + " needs a value";
      break;
    case OptionFault::BAD_VALUE:
      what = fault->message;
      break;
    case OptionFault::EXTRA_OPERAND:
      what = "unexpected argument '" + escaped(fault->word) + "'";
      break;
  }
  wrong_line(command, what, err);
  return false;
}

// Whether --help or -h stands where an option may: the line walked as the
// command walks it, on a request thrown away, however many operands it has.
template <class Request>
bool help_in(std::span<const Option<Request>> table, const std::vector<std::string>& args, bool dash_operands = false) {
  Request scratch;
  std::vector<std::string> operands;
  const auto fault = walk_options<Request>(args, table, scratch, operands, args.size(), dash_operands);
  return fault && fault->kind == OptionFault::HELP;
}

// --- handbook

using HandbookOption = Option<HandbookRequest>;

constexpr HandbookOption HANDBOOK_OPTIONS[] = {
    {"--out", Takes::VALUE, "DIR", false, "the folder to write the handbook into",
     [](HandbookRequest& request, OptionWords& words) -> Problem {
       request.out = words.value();
       return std::nullopt;
     }},
    {"--gauges", Takes::VALUE, "DIR", true, "a folder of gauge modules (default: the program's own)",
     [](HandbookRequest& request, OptionWords& words) -> Problem {
       request.gauge_folders.emplace_back(words.value());
       return std::nullopt;
     }},
};

}  // namespace

const std::vector<CommandInfo>& commands() {
  static const std::vector<CommandInfo> all = {
      {"inspect",
       "MODULE",
       "list a module's gauges, its bitmaps or its exports",
       "List the module's gauges: name, header version, size in mm, root bitmap, elements, mouse areas,\n"
       "gauge callback, help id; then every mouse area with its box, its cursor by name and its help text.\n"
       "A 32-bit Windows module (.gau) is read from the file alone, never run;\n"
       "--resources and --exports, one at a time, take only such a module. Given a PANEL.cfg, load and place\n"
       "the panel as render does and list its gauges with their windows, lines and rectangles; a gauge\n"
       "of a module in no folder is listed as a placeholder (--gauges and --strict: a panel's only).\n",
       option_infos<InspectRequest>(INSPECT_OPTIONS),
       {}},
      {"run",
       "SCRIPT",
       "operate gauges by a panel script",
       "Operate gauges by a panel script, a file or - for standard input (a path may begin with one\n"
       "dash: -x is a script's path, -h asks for help). Its commands: load, place, remove, set, update,\n"
       "click, press, move, release, show, events, ignore-event, expect-event, expect-no-events,\n"
       "expect-text, expect-value, expect-hidden, expect-shown, render, echo. 'load NAME' finds NAME.so\n"
       "in the --gauges folders, else in the folders of PANELHOST_MODULE_PATH.\n",
       option_infos<RunRequest>(RUN_OPTIONS),
       {}},
      {"render",
       "",
       "draw a whole panel into a PNG picture",
       "Draw a whole panel with its artwork after N panel updates, host variables set first. Without\n"
       "--panel, the program's own panel. Modules are found as NAME.so, or NAME.gau run by emulation, in\n"
       "the --gauges folders, else in the folders of PANELHOST_MODULE_PATH, else in the program's own\n"
       "module folders for its own panel and in ../gauges beside any other PANEL.cfg (there only\n"
       "NAME.gau: a panel's folder never supplies native code). A module in none of the folders (another\n"
       "aircraft's) does not stop the panel: its gauges are drawn as labelled boxes where they stand, with\n"
       "one warning line per module; --strict makes it an error.\n",
       option_infos<RenderRequest>(RENDER_OPTIONS),
       {"--out"}},
      {"fly",
       "SCENARIO",
       "fly a panel with the simulated aircraft by a scenario script",
       "Fly a panel with the simulated aircraft by a scenario script: snapshots, flight.csv, events.csv\n"
       "and a report page with plots in the output folder. 'panel NAME' looks in the --panels folders,\n"
       "else in those of PANELHOST_PANEL_PATH, else in the program's own; modules are found as for\n"
       "render.\n",
       option_infos<FlyRequest>(FLY_OPTIONS),
       {}},
      {"serve",
       "",
       "fly a panel live in a browser",
       "Fly a panel live in a browser at 18 updates a second, with an inspector and a recorder of\n"
       "scenario scripts. Without --panel, the program's own panel; modules are found as for render.\n"
       "Ctrl-C stops it.\n",
       option_infos<serve::ServeRequest>(SERVE_OPTIONS),
       {}},
      {"handbook",
       "",
       "write the gauge handbook: pages and pictures of every gauge",
       "Write the gauge handbook into the output folder: index.html and a page per gauge of both modules\n"
       "with its pictures in its named states, its controls outlined with the key events each sends, and\n"
       "the host variables it reads, all found by driving the modules. Modules are found as\n"
       "engine_panel and autopilot_panel (.so, or .gau run by emulation) in the --gauges folders, else\n"
       "in the program's own module folders.\n",
       option_infos<HandbookRequest>(HANDBOOK_OPTIONS),
       {"--out"}},
      {"help",
       "[COMMAND]",
       "list the commands, or show one command's usage and options",
       "Without COMMAND, list the commands; with it, show the command's usage and options, as\n"
       "'panelhost COMMAND --help' does.\n",
       {},
       {}},
  };
  return all;
}

bool asks_for_help(std::string_view command, const std::vector<std::string>& args) {
  if (command == "inspect") return help_in<InspectRequest>(INSPECT_OPTIONS, args);
  if (command == "run") return help_in<RunRequest>(RUN_OPTIONS, args, true);
  if (command == "render") return help_in<RenderRequest>(RENDER_OPTIONS, args);
  if (command == "fly") return help_in<FlyRequest>(FLY_OPTIONS, args);
  if (command == "serve") return help_in<serve::ServeRequest>(SERVE_OPTIONS, args);
  if (command == "handbook") return help_in<HandbookRequest>(HANDBOOK_OPTIONS, args);
  if (command == "help") return help_in<HelpRequest>({}, args);
  return false;
}

bool names_panel_file(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".cfg";
}

std::optional<InspectRequest> read_inspect_arguments(const std::vector<std::string>& args, std::FILE* err) {
  InspectRequest request;
  std::vector<std::string> operands;
  if (!read_line<InspectRequest>("inspect", INSPECT_OPTIONS, args, request, operands, 1, err)) return std::nullopt;
  if (operands.empty()) {
    wrong_line("inspect", "needs a MODULE", err);
  } else if (request.resources && request.exports) {
    wrong_line("inspect", "--resources and --exports, one at a time", err);
  } else if (names_panel_file(operands.front()) && (request.resources || request.exports)) {
    wrong_line("inspect", "--resources and --exports take a module, not a panel", err);
  } else if (!names_panel_file(operands.front()) && (request.strict || !request.gauge_folders.empty())) {
    wrong_line("inspect", "--gauges and --strict take a panel (PANEL.cfg), not a module", err);
  } else {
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
  request.script = operands.front();
  return request;
}

std::optional<RenderRequest> read_render_arguments(const std::vector<std::string>& args, std::FILE* err) {
  RenderRequest request;
  std::vector<std::string> operands;
  if (!read_line<RenderRequest>("render", RENDER_OPTIONS, args, request, operands, 0, err)) return std::nullopt;
  if (request.frame.empty()) {
    wrong_line("render", "needs --out FRAME.png", err);
    return std::nullopt;
  }
  return request;
}

std::optional<FlyRequest> read_fly_arguments(const std::vector<std::string>& args, std::FILE* err) {
  FlyRequest request;
  request.options.progress = err;
  std::vector<std::string> operands;
  if (!read_line<FlyRequest>("fly", FLY_OPTIONS, args, request, operands, 1, err)) return std::nullopt;
  if (operands.empty()) {
    wrong_line("fly", "needs a SCENARIO", err);
    return std::nullopt;
  }
  request.scenario = operands.front();
  if (request.options.panel_folders.empty()) {
    request.options.panel_folders = folders_from_environment("PANELHOST_PANEL_PATH");
  }
  if (request.options.output.empty()) {
    request.options.output = std::filesystem::path("flight-output") / request.scenario.stem();
  }
  return request;
}

std::optional<serve::ServeRequest> read_serve_arguments(const std::vector<std::string>& args, std::FILE* err) {
  serve::ServeRequest request;
  std::vector<std::string> operands;
  if (!read_line<serve::ServeRequest>("serve", SERVE_OPTIONS, args, request, operands, 0, err)) return std::nullopt;
  return request;
}

std::optional<std::string> read_help_arguments(const std::vector<std::string>& args, std::FILE* err) {
  HelpRequest request;
  std::vector<std::string> operands;
  if (!read_line<HelpRequest>("help", {}, args, request, operands, 1, err)) return std::nullopt;
  return operands.empty() ? std::string() : operands.front();
}

std::optional<HandbookRequest> read_handbook_arguments(const std::vector<std::string>& args, std::FILE* err) {
  HandbookRequest request;
  std::vector<std::string> operands;
  if (!read_line<HandbookRequest>("handbook", HANDBOOK_OPTIONS, args, request, operands, 0, err)) return std::nullopt;
  if (request.out.empty()) {
    wrong_line("handbook", "needs --out DIR", err);
    return std::nullopt;
  }
  return request;
}

int handbook_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const std::optional<HandbookRequest> request = read_handbook_arguments(args, err);
  if (!request) return 2;
  const std::vector<std::filesystem::path> folders =
      request->gauge_folders.empty() ? own_folders().modules : request->gauge_folders;
  std::vector<std::filesystem::path> modules;
  for (const char* name : {"engine_panel", "autopilot_panel"}) {
    std::filesystem::path found;
    for (const auto& folder : folders) {
      for (const char* suffix : {".so", ".gau"}) {
        std::error_code error;
        const auto candidate = folder / (std::string(name) + suffix);
        if (found.empty() && std::filesystem::is_regular_file(candidate, error)) found = candidate;
      }
    }
    if (found.empty()) {
      throw HostError(std::string("handbook: ") + name + ".so or .gau is in none of the gauge folders");
    }
    modules.push_back(found);
  }
  const handbook::Written written = handbook::write_handbook(modules, request->out);
  std::fprintf(out, "wrote %s/index.html: %zu gauges, %zu pictures\n", request->out.string().c_str(), written.gauges,
               written.pictures);
  return 0;
}

int fly_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  std::optional<FlyRequest> request = read_fly_arguments(args, err);
  if (!request) return 2;
  // The program's own panel folder last of all; its own modules for its own
  // panels, as for render and serve.
  const OwnFolders own = own_folders();
  if (request->options.panel_folders.empty()) request->options.panel_folders = {own.panels};
  request->options.gauge_folders_for = [own](const std::filesystem::path& panel_cfg) {
    return gauge_folders_for(panel_cfg, own);
  };
  const flight::ScenarioResult result = flight::run_scenario(request->scenario, request->options, out);
  if (result.status != 0) {
    // The failure line is escaped already (run_scenario).
    std::fprintf(err, "panelhost: %s\n", result.failure.c_str());
    return 1;
  }
  return 0;
}

}  // namespace panelhost::cli
