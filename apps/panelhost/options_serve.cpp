// The command line of `serve`: its option table (port, bind address, where
// the aircraft starts) and its reader; the server takes it from there.
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "command_reading.h"

namespace panelhost::cli {

namespace {

using ServeOption = Option<serve::ServeRequest>;

// Unlike parse_real, this refuses infinities and NaN through isfinite. It checks *end for the
// terminating NUL, so "12x" fails with end at 'x'.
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
  // The port is read as a double, so "80.0" and "8e3" are accepted as 80 and 8000, while "80.5"
  // fails the floor test.
  if (!port || *port != std::floor(*port) || *port < 0 || *port > 65535) {
    return "--port takes a port number from 0 to 65535, not '" + escaped(text) + "'";
  }
  // The range check above keeps the value within int before the cast.
  request.server.port = static_cast<int>(*port);
  return std::nullopt;
}

// --aircraft takes WORDS: the handler pulls each word itself with next(), which returns nullptr
// once the line runs out. "flight" consumes two more words after the kind.
Problem serve_aircraft(serve::ServeRequest& request, OptionWords& words) {
  using serve::AircraftStart;
  const std::string* kind = words.next();
  if (kind != nullptr && *kind == "cold") {
    // For cold and running only kind is set. The altitude and speed fields keep whatever they held
    // before.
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
    // For example, "flight 3000 120" stores 3000 feet and 120 knots, replacing the whole aircraft
    // start at once.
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
       // Only an empty address is refused here. Any other text is passed on to the server
       // unchecked.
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

}  // namespace

std::span<const Option<serve::ServeRequest>> serve_options() { return SERVE_OPTIONS; }

std::optional<serve::ServeRequest> read_serve_arguments(const std::vector<std::string>& args, std::FILE* err) {
  serve::ServeRequest request;
  std::vector<std::string> operands;
  // serve takes no operands and has no required option, so every field left out keeps its default.
  if (!read_line<serve::ServeRequest>("serve", SERVE_OPTIONS, args, request, operands, 0, err)) return std::nullopt;
  return request;
}

}  // namespace panelhost::cli
