#include "command_help.h"

#include <algorithm>

namespace panelhost::cli {

namespace {

// Help and man page lines are kept to a terminal's 80 columns where the
// words allow it.
constexpr std::size_t WIDTH = 79;

// "--out DIR", "--no-report".
std::string option_words(const OptionInfo& option) {
  std::string words(option.name);
  if (!option.argument.empty()) words += " " + std::string(option.argument);
  return words;
}

bool required(const CommandInfo& command, const OptionInfo& option) {
  return std::find(command.required.begin(), command.required.end(), option.name) != command.required.end();
}

// The usage line's words after "panelhost": the command, its operands, each option.
std::vector<std::string> usage_words(const CommandInfo& command) {
  std::vector<std::string> words = {std::string(command.name)};
  if (!command.operands.empty()) words.emplace_back(command.operands);
  for (const OptionInfo& option : command.options) {
    std::string word = required(command, option) ? option_words(option) : "[" + option_words(option) + "]";
    if (option.repeats) word += "...";
    words.push_back(word);
  }
  return words;
}

// The words of `text` in lines of at most WIDTH, the first after `first`,
// the others after `indent`.
std::string wrapped(const std::vector<std::string>& words, const std::string& first, const std::string& indent) {
  std::string text = first;
  std::size_t column = first.size();
  bool line_empty = first.empty() || first.back() == ' ';
  for (const std::string& word : words) {
    if (!line_empty && column + 1 + word.size() > WIDTH) {
      text += "\n" + indent;
      column = indent.size();
      line_empty = true;
    }
    if (!line_empty) {
      text += " ";
      ++column;
    }
    text += word;
    column += word.size();
    line_empty = false;
  }
  return text + "\n";
}

// "  --out DIR        the folder ..." for each option, the help in one column.
std::string option_lines(const std::vector<std::pair<std::string, std::string_view>>& rows) {
  std::size_t column = 0;
  for (const auto& [words, help] : rows) column = std::max(column, words.size());
  std::string text;
  for (const auto& [words, help] : rows) {
    text += "  " + words + std::string(column - words.size() + 2, ' ') + std::string(help) + "\n";
  }
  return text;
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find_first_of(" \n", start), text.size());
    if (end > start) words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

std::string_view without_brackets(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') return text.substr(1, text.size() - 2);
  return text;
}

// Text for roff: a backslash and a minus kept as they are, no line taken for
// a request.
std::string roff(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (const char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    line_start = c == '\n';
  }
  return out;
}

std::string shell_words(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// "cold|running|flight ALT IAS": cold running flight.
std::vector<std::string> fixed_words(std::string_view argument) {
  const std::string_view choice = argument.substr(0, argument.find(' '));
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= choice.size()) {
    std::size_t end = choice.find('|', start);
    if (end == std::string_view::npos) end = choice.size();
    words.emplace_back(choice.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

std::vector<std::string> command_names() {
  std::vector<std::string> names;
  for (const CommandInfo& command : commands()) names.emplace_back(command.name);
  return names;
}

}  // namespace

Completion completion_of(std::string_view argument) {
  argument = without_brackets(argument);
  const std::string_view first = argument.substr(0, argument.find(' '));
  if (first == "DIR") return Completion::FOLDER;
  if (first.find('|') != std::string_view::npos) return Completion::WORDS;
  if (first == "COMMAND") return Completion::COMMAND;
  if (first == "FILE" || first == "MODULE" || first == "SCRIPT" || first == "SCENARIO") return Completion::FILE;
  if (first.find('.') != std::string_view::npos && first.find('=') == std::string_view::npos) return Completion::FILE;
  return Completion::TYPED;
}

const CommandInfo* find_command(std::string_view name) {
  for (const CommandInfo& command : commands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string usage_line(const CommandInfo& command) {
  return "usage: panelhost " + shell_words(usage_words(command)) + "\n";
}

std::string command_help(const CommandInfo& command) {
  const std::vector<std::string> words = usage_words(command);
  const std::string first = "usage: panelhost " + words.front();
  std::string text = wrapped({words.begin() + 1, words.end()}, first, std::string(first.size() + 1, ' '));
  text += "\n" + wrapped(words_of(command.description), "", "") + "\noptions:\n";
  std::vector<std::pair<std::string, std::string_view>> rows;
  for (const OptionInfo& option : command.options) {
    rows.emplace_back(option_words(option), option.help);
    if (option.repeats) rows.back().first += " ...";
  }
  rows.emplace_back("-h, --help", "show this help");
  return text + option_lines(rows);
}

std::string overview() {
  std::string text = "usage: panelhost COMMAND [ARGUMENTS]\n\ncommands:\n";
  std::vector<std::pair<std::string, std::string_view>> rows;
  for (const CommandInfo& command : commands()) {
    std::string words(command.name);
    if (!command.operands.empty()) words += " " + std::string(command.operands);
    rows.emplace_back(words, command.summary);
  }
  text += option_lines(rows) + "\noptions:\n";
  text += option_lines({{"--version", "print the version"}, {"-h, --help", "show this list"}});
  return text + "\n'panelhost help COMMAND' or 'panelhost COMMAND --help' shows a command's options;\n" +
         "the manual is 'man panelhost'.\n";
}

std::string man_page() {
  std::string text =
      ".\\\" Made by 'panelhost --man' from the commands' option tables; do not edit\n"
      ".\\\" (tools/update_cli_docs.sh writes it again).\n"
      ".TH PANELHOST 1 \"\" \"panelhost\" \"User Commands\"\n"
      ".SH NAME\n"
      "panelhost \\- load, draw, fly and serve twin\\-turboprop gauge modules\n"
      ".SH SYNOPSIS\n";
  for (const CommandInfo& command : commands()) {
    text += ".B panelhost\n" + roff(shell_words(usage_words(command))) + "\n.br\n";
  }
  text +=
      ".B panelhost \\-\\-version\n"
      ".SH DESCRIPTION\n"
      "panelhost loads the engine and autopilot gauge modules (native, or 32\\-bit Windows modules run by\n"
      "emulation), feeds them a simulated twin\\-turboprop, draws the panel, flies scenario scripts into a\n"
      "report and serves the panel live to a browser.\n"
      "Each command's options follow it;\n"
      ".B \\-h\n"
      "or\n"
      ".B \\-\\-help\n"
      "after any command shows its usage and options.\n"
      ".SH COMMANDS\n";
  for (const CommandInfo& command : commands()) {
    text += ".SS " + std::string(command.name) + "\n" + roff(command.description);
    for (const OptionInfo& option : command.options) {
      text += ".TP\n.B " + roff(option.name) + "\n";
      if (!option.argument.empty()) text.insert(text.size() - 1, " \\fI" + roff(option.argument) + "\\fR");
      text += roff(option.help) + (option.repeats ? "; may be given again" : "") + "\n";
    }
    text += ".TP\n.BR \\-h \", \" \\-\\-help\nshow the command's usage and options\n";
  }
  text +=
      ".SH OPTIONS\n"
      ".TP\n.B \\-\\-version\nprint the version\n"
      ".TP\n.BR \\-h \", \" \\-\\-help\nlist the commands\n"
      ".SH ENVIRONMENT\n"
      ".TP\n.B PANELHOST_MODULE_PATH\n"
      "\\(aq:\\(aq\\-separated folders where modules are looked for when no\n.B \\-\\-gauges\nis given.\n"
      ".TP\n.B PANELHOST_PANEL_PATH\n"
      "\\(aq:\\(aq\\-separated folders where a scenario's panel NAME is looked for when no\n"
      ".B \\-\\-panels\nis given.\n"
      ".SH FILES\n"
      "The program's own panel and modules, found from the program's place:\n"
      ".TP\n.I ../share/panelhost/panels/turboprop/panel.cfg\n"
      "the panel of render, fly and serve when none is named (in a build tree:\n.IR ../panels ).\n"
      ".TP\n.I ../lib/panelhost/engine_panel, ../lib/panelhost/autopilot_panel\n"
      "the native modules of that panel (in a build tree:\n.IR ../engine_panel \", \" ../autopilot_panel ).\n"
      "Native modules are loaded only from folders named on the command line or in the environment,\n"
      "a panel's own ../gauges, and these.\n"
      ".SH EXIT STATUS\n"
      "0 when the command did what it was asked (a flight: every check held),\n"
      "1 when it failed (one line on standard error says why),\n"
      "2 for a wrong command line.\n";
  return text;
}

std::string bash_completion() {
  std::string text =
      "# bash completion for panelhost: its commands, their options, and the\n"
      "# words, files and folders the options take. Made by 'panelhost\n"
      "# --bash-completion' from the commands' option tables; do not edit\n"
      "# (tools/update_cli_docs.sh writes it again).\n"
      "_panelhost() {\n"
      "  local cur prev words cword\n"
      "  _init_completion -n = || return\n"
      "  if ((cword == 1)); then\n"
      "    COMPREPLY=($(compgen -W '" +
      shell_words(command_names()) +
      " --version --help' -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  local options operand\n"
      "  case ${words[1]} in\n";
  const char* const OPERAND[] = {"", "folder", "file", "", "command"};
  std::string values;  // the case of an option's value
  for (const CommandInfo& command : commands()) {
    std::vector<std::string> names;
    for (const OptionInfo& option : command.options) names.emplace_back(option.name);
    names.emplace_back("--help");
    text += "    " + std::string(command.name) + ") options='" + shell_words(names) +
            "' operand=" + OPERAND[static_cast<int>(completion_of(command.operands))] + " ;;\n";
    for (const OptionInfo& option : command.options) {
      if (option.takes == Takes::NOTHING) continue;
      const std::string key = "    '" + std::string(command.name) + " " + std::string(option.name) + "') ";
      const std::string_view argument = option.argument;
      switch (completion_of(argument)) {
        case Completion::FOLDER:
          values += key + "_filedir -d ;;\n";
          break;
        case Completion::FILE: {
          const std::size_t dot = argument.find('.');
          values += key + "_filedir" +
                    (dot == std::string_view::npos ? "" : " " + std::string(argument.substr(dot + 1))) + " ;;\n";
          break;
        }
        case Completion::WORDS:
          values += key + "COMPREPLY=($(compgen -W '" + shell_words(fixed_words(argument)) + "' -- \"$cur\")) ;;\n";
          break;
        case Completion::COMMAND:
        case Completion::TYPED:
          values += key + ";;\n";  // typed: nothing to offer
          break;
      }
    }
  }
  text +=
      "    *) return ;;\n"
      "  esac\n"
      "  # The value of the option before the cursor.\n"
      "  case \"${words[1]} $prev\" in\n" +
      values +
      "    *)\n"
      "      if [[ $cur == -?* ]]; then\n"
      "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      "      elif [[ $operand == file ]]; then\n"
      "        _filedir\n"
      "      elif [[ $operand == command ]]; then\n"
      "        COMPREPLY=($(compgen -W '" +
      shell_words(command_names()) +
      "' -- \"$cur\"))\n"
      "      fi\n"
      "      ;;\n"
      "  esac\n"
      "} &&\n"
      "  complete -F _panelhost panelhost\n";
  return text;
}

}  // namespace panelhost::cli
