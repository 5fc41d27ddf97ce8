// A command's options as one table, and the walk over a command line that
// applies them.
//
// Each row is one option: its name, what follows it, whether it may be given
// again, a line of help, and the function that applies it to the command's
// request. The table is the one place an option is written down: the walk
// reads it, and so can a usage line, a help page or a shell completion.
//
// The walk takes the words in order. A word that starts with '-' is an
// option, found in the table or refused; any other word is an operand (with
// `dash_operands`, so is a word of one dash: "-" and "-x", as `run` takes
// them). `--help` and `-h` are every command's, in no table. The walk stops
// at the first fault, which the command front words the same way for every
// command (command_reading.h):
//
//   HELP            --help or -h where an option may stand (`word` is it)
//   UNKNOWN_OPTION  "-x" is in no row (`word` is it)
//   MISSING_VALUE   the option wants a value and the line ends (`word`: the option)
//   BAD_VALUE       apply refused the value (`message` says why, naming it)
//   EXTRA_OPERAND   more operands than the command takes (`word`: the first too many)
//
// A value is the next word whatever it looks like. With fly's table,
// `a.scenario --gauges g1 --out --gauges g2` takes the operand a.scenario,
// adds the folder g1, sets the output folder to "--gauges" and ends with an
// operand too many, g2.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace panelhost::cli {

// What follows an option on the command line.
enum class Takes {
  NOTHING,  // a flag
  VALUE,    // one word, taken by the walk
  WORDS,    // as many words as apply takes with next(), which may be none
};

// The words an option is given: its value (Takes::VALUE), or the words after
// it taken one by one (Takes::WORDS).
class OptionWords {
 public:
  OptionWords(std::span<const std::string> args, std::size_t& at) : args_(args), at_(at) {}
  const std::string& value() const { return args_[at_]; }
  // The next word of the command line, taken; none at the end of the line.
  const std::string* next() { return at_ + 1 < args_.size() ? &args_[++at_] : nullptr; }

 private:
  std::span<const std::string> args_;
  std::size_t& at_;  // the word last taken
};

template <class Request>
struct Option {
  std::string_view name;  // "--out"
  Takes takes;
  std::string_view argument;  // as a usage line shows it: "DIR"; empty for a flag
  bool repeats;               // each one given adds one ("--gauges DIR ..."); else the last counts
  std::string_view help;      // what it does, one line
  // Applies the option; returns what was wrong with its words, or nothing.
  std::optional<std::string> (*apply)(Request& request, OptionWords& words);
};

struct OptionFault {
  enum Kind { HELP, UNKNOWN_OPTION, MISSING_VALUE, BAD_VALUE, EXTRA_OPERAND } kind;
  std::string word;
  std::string message;
};

// Walks `args` (the words after the command's name), applying each option of
// `options` to `request` and collecting up to `max_operands` operands in
// `operands`; the first fault, or nothing.
template <class Request>
std::optional<OptionFault> walk_options(std::span<const std::string> args, std::span<const Option<Request>> options,
                                        Request& request, std::vector<std::string>& operands, std::size_t max_operands,
                                        bool dash_operands = false) {
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string& word = args[at];
    if (word == "--help" || word == "-h") return OptionFault{OptionFault::HELP, word, ""};
    const bool one_dash = word.rfind("--", 0) != 0;
    if (word.empty() || word[0] != '-' || (dash_operands && one_dash)) {
      if (operands.size() == max_operands) return OptionFault{OptionFault::EXTRA_OPERAND, word, ""};
      operands.push_back(word);
      continue;
    }
    const Option<Request>* option = nullptr;
    for (const Option<Request>& row : options) {
      if (row.name == word) option = &row;
    }
    if (option == nullptr) return OptionFault{OptionFault::UNKNOWN_OPTION, word, ""};
    if (option->takes == Takes::VALUE) {
      if (at + 1 >= args.size()) return OptionFault{OptionFault::MISSING_VALUE, word, ""};
      ++at;
    }
    OptionWords words(args, at);
    if (auto problem = option->apply(request, words)) return OptionFault{OptionFault::BAD_VALUE, word, *problem};
  }
  return std::nullopt;
}

}  // namespace panelhost::cli
