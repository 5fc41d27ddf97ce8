// The scenario commands as one table, in the order scenario.h lists them,
// and the dispatch of a line to its command; plus small helpers the commands
// share.
#include <cctype>
#include <cstring>
#include <limits>

#include "runner.h"

namespace flight {

namespace {

constexpr std::size_t ANY = std::numeric_limits<std::size_t>::max();

}  // namespace

std::span<const Command> Runner::commands() {
  static const Command table[] = {
      {"panel", 1, 1, "panel PATH | panel NAME", &Runner::panel_command},
      {"include", 1, 1, "include PATH", &Runner::include_command},
      {"aircraft", 1, ANY, "aircraft cold | running | flight ALT IAS | on | off | brake on|off | lights on|off",
       &Runner::aircraft_command},
      {"set", 2, 2, "set TOKEN VALUE", &Runner::set_command},
      {"run", 1, 1, "run DURATION (updates, or seconds as 5s)", &Runner::run_command},
      {"run-until", 5, 5, "run-until PROBE OP VALUE within DURATION", &Runner::run_until_command},
      {"area", 3, 3, "area NAME GAUGE N", &Runner::area_command},
      {"click", 1, 2, "click POINT [N]", &Runner::click_command},
      {"press", 1, 1, "press POINT", &Runner::press_command},
      {"move", 1, 1, "move POINT", &Runner::move_command},
      {"release", 0, 0, "release", &Runner::release_command},
      {"drag", 2, 3, "drag POINT POINT [STEPS]", &Runner::drag_command},
      {"mark", 0, 0, "mark", &Runner::mark_command},
      {"expect-event", 1, 2, "expect-event ID [VALUE]", &Runner::expect_event_command},
      {"expect-no-event", 1, 1, "expect-no-event ID", &Runner::expect_no_event_command},
      {"expect-text", 3, 3, "expect-text GAUGE INDEX TEXT", &Runner::expect_text_command},
      {"expect-value", 4, 4, "expect-value GAUGE INDEX OP VALUE", &Runner::expect_value_command},
      {"expect-var", 3, 3, "expect-var TOKEN OP VALUE", &Runner::expect_var_command},
      {"expect", 3, 3, "expect PROBE OP VALUE", &Runner::expect_command},
      {"probe", 3, ANY, "probe NAME var|value|text|aircraft|count ...", &Runner::probe_command},
      {"record", 1, 1, "record EVERY (updates)", &Runner::record_command},
      {"phase", 1, 1, "phase NAME", &Runner::phase_command},
      {"snapshot", 1, ANY, "snapshot NAME [CAPTION...]", &Runner::snapshot_command},
      {"title", 1, ANY, "title TEXT...", &Runner::title_command},
      {"plot", 4, ANY, "plot NAME TITLE YLABEL PROBE... [| PROBE...]", &Runner::plot_command},
      {"echo", 0, ANY, "echo TEXT...", &Runner::echo_command},
  };
  return table;
}

void Runner::execute(const Words& w) {
  for (const Command& command : commands()) {
    if (w[0] != command.name) continue;
    const std::size_t args = w.size() - 1;
    if (args < command.min_args || args > command.max_args) {
      throw ScenarioError(std::string("expected: ") + command.usage);
    }
    (this->*command.run)(w);
    return;
  }
  throw ScenarioError("unknown command '" + w[0] + "'");
}

std::string join_words(const Words& w, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < w.size(); ++i) text += (i > from ? " " : "") + w[i];
  return text;
}

bool is_simple_name(const std::string& name, const char* extra) {
  for (char ch : name) {
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || std::strchr(extra, ch) != nullptr)) return false;
  }
  return true;
}

}  // namespace flight
