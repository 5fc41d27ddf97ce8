// The option tables of `fly` and `serve`, and the readers that walk them.
#include "command_parsers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <span>

#include "command_options.h"
#include "runtime/input_file.h"

namespace panelhost::cli {

namespace {

// --- fly

constexpr const char* FLY_USAGE =
    "usage: panelhost fly SCENARIO [--out DIR] [--gauges DIR]... [--panels DIR]... [--no-report] [--control-word "
    "WORD]\n";

using FlyOption = Option<FlyRequest>;
using Problem = std::optional<std::string>;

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

}  // namespace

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
  std::string message;
  switch (fault->kind) {
    case OptionFault::UNKNOWN_OPTION:
    case OptionFault::EXTRA_OPERAND:
      message = "unknown option '" + escaped(fault->word) + "'";
      break;
    case OptionFault::MISSING_VALUE:
      message = fault->word + " needs a value";
      break;
    case OptionFault::BAD_VALUE:
      message = fault->message;
      break;
  }
  std::fprintf(err, "panelhost: serve: %s (try 'panelhost help')\n", message.c_str());
  return std::nullopt;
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
