// What panelhost says about its commands, made from the commands' option
// tables (options_*.cpp), so that a usage line, a help page, the man
// page and the shell completion name exactly the options the parser takes.
//
//   usage_line     "usage: panelhost fly SCENARIO [--out DIR] [--gauges DIR]... ..."
//   command_help   `panelhost help fly`, `panelhost fly --help`: the usage
//                  line, what the command does, one line per option
//   overview       `panelhost help`: every command with its summary
//   man_page       docs/panelhost.1 (roff), `panelhost --man`
//   bash_completion  tools/completion/panelhost.bash, `panelhost --bash-completion`
//
// The last two are written into the tree and installed; a test compares them
// with what the program makes now (tools/update_cli_docs.sh writes them again).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_options.h"

namespace panelhost::cli {

// One row of a command's option table, without the function that applies it.
struct OptionInfo {
  std::string_view name;  // "--gauges"
  Takes takes;
  std::string_view argument;  // "DIR"; empty for a flag
  bool repeats;
  std::string_view help;
};

// What a word on the command line is completed with, by the name it has in
// the usage: DIR a folder; a name with an extension (PANEL.cfg, FRAME.png) or
// FILE, MODULE, SCRIPT, SCENARIO a file; "a|b|c" one of those words; COMMAND
// a command's name; anything else (N, ADDR, WORD) is typed, not completed.
enum class Completion { TYPED, FOLDER, FILE, WORDS, COMMAND };
Completion completion_of(std::string_view argument);

struct CommandInfo {
  std::string_view name;
  std::string_view operands;     // as the usage line shows them: "SCENARIO", "[COMMAND]"; may be empty
  std::string_view summary;      // one line, for the overview
  std::string_view description;  // what it does, a paragraph (lines end in '\n')
  std::vector<OptionInfo> options;
  std::vector<std::string_view> required;  // options the command cannot do without (shown without brackets)
};

// The rows of a table, without their functions.
template <class Request>
std::vector<OptionInfo> option_infos(std::span<const Option<Request>> table) {
  std::vector<OptionInfo> infos;
  for (const Option<Request>& row : table) infos.push_back({row.name, row.takes, row.argument, row.repeats, row.help});
  return infos;
}

// Every command, in the order the overview lists them (command_parsers.cpp).
const std::vector<CommandInfo>& commands();
// The command of that name, or null.
const CommandInfo* find_command(std::string_view name);

std::string usage_line(const CommandInfo& command);
std::string command_help(const CommandInfo& command);
std::string overview();
std::string man_page();
std::string bash_completion();

}  // namespace panelhost::cli
