// The option tables of `fly` and `serve`, and the readers that walk them.
#include "command_parsers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <span>

#include "command_options.h"
#include "handbook.h"
#include "runtime/input_file.h"

namespace panelhost::cli {

namespace {

using Problem = std::optional<std::string>;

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
    {"--panel", Takes::VALUE, "PANEL.cfg", false, "the panel to draw",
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
};

// --- fly

constexpr const char* FLY_USAGE =
    "usage: panelhost fly SCENARIO [--out DIR] [--gauges DIR]... [--panels DIR]... [--no-report] [--control-word "
    "WORD]\n";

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
    {"--panels", Takes::VALUE, "DIR", true, "a folder where `panel NAME` looks (default PANELHOST_PANEL_PATH)",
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
};

// --- handbook

using HandbookOption = Option<HandbookRequest>;

constexpr HandbookOption HANDBOOK_OPTIONS[] = {
    {"--out", Takes::VALUE, "DIR", false, "the folder to write the handbook into",
     [](HandbookRequest& request, OptionWords& words) -> Problem {
       request.out = words.value();
       return std::nullopt;
     }},
    {"--gauges", Takes::VALUE, "DIR", true, "a folder of gauge modules (default: the build's or the installed ones)",
     [](HandbookRequest& request, OptionWords& words) -> Problem {
       request.gauge_folders.emplace_back(words.value());
       return std::nullopt;
     }},
};

// What was wrong, as render and serve say it.
std::string fault_message(const OptionFault& fault) {
  switch (fault.kind) {
    case OptionFault::UNKNOWN_OPTION:
    case OptionFault::EXTRA_OPERAND:
      return "unknown option '" + escaped(fault.word) + "'";
    case OptionFault::MISSING_VALUE:
      return fault.word + " needs a value";
    case OptionFault::BAD_VALUE:
      break;
  }
  return fault.message;
}

}  // namespace

std::optional<RenderRequest> read_render_arguments(const std::vector<std::string>& args, std::FILE* err) {
  RenderRequest request;
  std::vector<std::string> operands;
  const auto fault = walk_options<RenderRequest>(args, RENDER_OPTIONS, request, operands, 0);
  std::string message;
  if (fault) {
    message = fault_message(*fault);
  } else if (request.panel_cfg.empty() || request.frame.empty()) {
    message = "needs --panel PANEL.cfg and --out FRAME.png";
  } else {
    return request;
  }
  std::fprintf(err, "panelhost: render: %s (try 'panelhost help')\n", message.c_str());
  return std::nullopt;
}

std::optional<FlyRequest> read_fly_arguments(const std::vector<std::string>& args, std::FILE* err) {
  FlyRequest request;
  request.options.progress = err;
  std::vector<std::string> operands;
  const auto fault = walk_options<FlyRequest>(args, FLY_OPTIONS, request, operands, 1);
  if (fault) {
    switch (fault->kind) {
      case OptionFault::UNKNOWN_OPTION:
      case OptionFault::MISSING_VALUE:
        std::fprintf(err, "panelhost: unknown option %s\n%s", escaped(fault->word).c_str(), FLY_USAGE);
        break;
      case OptionFault::BAD_VALUE:
        std::fprintf(err, "panelhost: %s\n", fault->message.c_str());
        break;
      case OptionFault::EXTRA_OPERAND:
        std::fprintf(err, "%s", FLY_USAGE);
        break;
    }
    return std::nullopt;
  }
  if (operands.empty()) {
    std::fprintf(err, "%s", FLY_USAGE);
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
  const auto fault = walk_options<serve::ServeRequest>(args, SERVE_OPTIONS, request, operands, 0);
  if (!fault) return request;
  const std::string message = fault_message(*fault);
  std::fprintf(err, "panelhost: serve: %s (try 'panelhost help')\n", message.c_str());
  return std::nullopt;
}

std::optional<HandbookRequest> read_handbook_arguments(const std::vector<std::string>& args, std::FILE* err) {
  HandbookRequest request;
  std::vector<std::string> operands;
  const auto fault = walk_options<HandbookRequest>(args, HANDBOOK_OPTIONS, request, operands, 0);
  if (!fault && !request.out.empty()) return request;
  const std::string message = fault ? fault_message(*fault) : "needs --out DIR";
  std::fprintf(err, "panelhost: handbook: %s (try 'panelhost help')\n", message.c_str());
  return std::nullopt;
}

int handbook_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  std::optional<HandbookRequest> request = read_handbook_arguments(args, err);
  if (!request) return 2;
  // Without --gauges: the modules as the build lays them out beside the
  // command (build/<preset>/host/panelhost), else as installed
  // (<prefix>/bin/panelhost, <prefix>/lib/panelhost/MODULE).
  std::vector<std::filesystem::path> folders = request->gauge_folders;
  if (folders.empty()) {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    const std::filesystem::path base =
        std::filesystem::exists(here / ".." / "engine_panel", error) ? here / ".." : here / ".." / "lib" / "panelhost";
    folders = {base / "engine_panel", base / "autopilot_panel"};
  }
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
    if (found.empty())
      throw HostError(std::string("handbook: ") + name + ".so or .gau is in none of the gauge folders");
    modules.push_back(found);
  }
  const handbook::Written written = handbook::write_handbook(modules, request->out);
  std::fprintf(out, "wrote %s/index.html: %zu gauges, %zu pictures\n", request->out.string().c_str(), written.gauges,
               written.pictures);
  return 0;
}

int fly_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const std::optional<FlyRequest> request = read_fly_arguments(args, err);
  if (!request) return 2;
  const flight::ScenarioResult result = flight::run_scenario(request->scenario, request->options, out);
  if (result.status != 0) {
    // The failure line is escaped already (run_scenario).
    std::fprintf(err, "panelhost: %s\n", result.failure.c_str());
    return 1;
  }
  return 0;
}

}  // namespace panelhost::cli
