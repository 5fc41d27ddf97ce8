// `handbook`: its option table, the reader of its line, and the command,
// which finds both modules in the gauge folders and writes the handbook.
#include "command_reading.h"
#include "handbook.h"
#include "own_folders.h"

namespace panelhost::cli {

namespace {

using HandbookOption = Option<HandbookRequest>;

// The fourth field is true only for --gauges, whose handler appends to a list rather than
// overwriting a single value.
constexpr HandbookOption HANDBOOK_OPTIONS[] = {
    {"--out", Takes::VALUE, "DIR", false, "the folder to write the handbook into",
     [](HandbookRequest& request, OptionWords& words) -> Problem {
       request.out = words.value();
       return std::nullopt;
     }},
    {"--gauges", Takes::VALUE, "DIR", true, "a folder of gauge modules (default: the program's own)",
     [](HandbookRequest& request, OptionWords& words) -> Problem {
       // Each --gauges appends, so the folders are searched in the order they appear on the line.
       request.gauge_folders.emplace_back(words.value());
       return std::nullopt;
     }},
};

}  // namespace

std::span<const Option<HandbookRequest>> handbook_options() { return HANDBOOK_OPTIONS; }

std::optional<HandbookRequest> read_handbook_arguments(const std::vector<std::string>& args, std::FILE* err) {
  HandbookRequest request;
  std::vector<std::string> operands;
  if (!read_line<HandbookRequest>("handbook", HANDBOOK_OPTIONS, args, request, operands, 0, err)) return std::nullopt;
  // read_line leaves out empty when --out is absent, so that requirement is checked here after
  // parsing.
  if (request.out.empty()) {
    wrong_line("handbook", "needs --out DIR", err);
    return std::nullopt;
  }
  return request;
}

int handbook_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const std::optional<HandbookRequest> request = read_handbook_arguments(args, err);
  // Exit status 2 means the command line was wrong. Success returns 0 below.
  if (!request) return 2;
  const std::vector<std::filesystem::path> folders =
      request->gauge_folders.empty() ? own_folders().modules : request->gauge_folders;
  // Without --gauges, the program's own module folders are used. own_folders() throws HostError
  // when the executable's path cannot be read.
  std::vector<std::filesystem::path> modules;
  for (const char* name : {"engine_panel", "autopilot_panel"}) {
    std::filesystem::path found;
    // The first folder that holds either file wins, and within a folder .so is tried before .gau.
    // The loops keep going after a hit but never overwrite it, so with folders {A, B} holding
    // A/engine_panel.gau and B/engine_panel.so, A's .gau is taken.
    for (const auto& folder : folders) {
      for (const char* suffix : {".so", ".gau"}) {
        std::error_code error;
        const auto candidate = folder / (std::string(name) + suffix);
        // The error_code form of is_regular_file returns false instead of throwing, so an
        // unreadable folder simply counts as not holding the module.
        if (found.empty() && std::filesystem::is_regular_file(candidate, error)) found = candidate;
      }
    }
    // Both modules are required. A missing one ends the command with a HostError rather than an
    // exit status.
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

}  // namespace panelhost::cli
