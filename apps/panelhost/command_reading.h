// How every command's line is read, shared by the files that hold the
// commands' option tables (options_*.cpp) and by command_parsers.cpp, which
// describes the commands and answers --help.
//
// A command's table lives in its own file beside its reader; the accessors
// below hand the tables to the descriptions (commands()) and to
// asks_for_help, so a table is still written once. read_line walks a line
// and words its fault as every command does (command_parsers.h);
// wrong_line words a fault the reader itself finds after the walk.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_options.h"
#include "command_parsers.h"
#include "runtime/input_file.h"

namespace panelhost::cli {

using Problem = std::optional<std::string>;

// The one line of --strict, for every command that loads a panel.
inline constexpr std::string_view STRICT_HELP = "a module in no gauge folder is an error, not placeholder boxes";

// Every command's option table (options_*.cpp).
std::span<const Option<InspectRequest>> inspect_options();
std::span<const Option<RunRequest>> run_options();
std::span<const Option<RenderRequest>> render_options();
std::span<const Option<FlyRequest>> fly_options();
std::span<const Option<serve::ServeRequest>> serve_options();
std::span<const Option<HandbookRequest>> handbook_options();

// Prints a wrong command line as every command words it.
void wrong_line(std::string_view command, const std::string& what, std::FILE* err);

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

}  // namespace panelhost::cli
