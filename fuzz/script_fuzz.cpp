// libFuzzer harness over panel scripts: the word splitter and number reader,
// then the whole script run against the real modules (a bare `load
// engine_panel` finds them through PANELHOST_MODULE_PATH, set from the build).
// A script either runs to its end or stops with one "ORIGIN:LINE: message"
// line. Inputs that would load a library by path or write a picture outside
// the scratch folder are left out: they reach outside the host.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "runtime/values.h"
#include "script/script.h"

namespace {

bool stays_inside(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> words;
    try {
      words = panelhost::split_script_words(line);
    } catch (const std::runtime_error&) {
      continue;  // the run reports it
    }
    if (words.size() >= 2 && words[0] == "load" && words[1].find_first_of("/.") != std::string::npos) return false;
    if (words.size() >= 3 && words[0] == "render" && words[2].find('/') != std::string::npos) return false;
  }
  return true;
}

const fuzzsupport::PinnedModules* pinned = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("PANELHOST_MODULE_PATH", MODULE_FOLDERS, 1);
  pinned = new fuzzsupport::PinnedModules({ENGINE_MODULE, AUTOPILOT_MODULE});
  // Pictures a script renders land in the scratch folder.
  std::filesystem::current_path(fuzzsupport::scratch());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The line readers alone: a word list, or runtime_error and nothing else
  // (their messages quote the words as they are; the runners escape them).
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    try {
      for (const std::string& word : panelhost::split_script_words(line)) {
        try {
          panelhost::parse_number(word, "number");
        } catch (const std::runtime_error&) {
        }
      }
    } catch (const std::runtime_error&) {
    }
  }
  if (!stays_inside(text)) return 0;
  pinned->restore();

  char* out_text = nullptr;
  std::size_t out_size = 0;
  char* err_text = nullptr;
  std::size_t err_size = 0;
  std::FILE* out = open_memstream(&out_text, &out_size);
  std::FILE* err = open_memstream(&err_text, &err_size);
  int status = 0;
  try {
    status = panelhost::run_script(text, "fuzz.panel", out, err);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "exception left the script runner: %s\n", error.what());
    std::abort();
  }
  std::fclose(out);
  std::fclose(err);
  const std::string message(err_text, err_size);
  std::free(out_text);
  std::free(err_text);
  if (status == 0 && !message.empty()) {
    std::fprintf(stderr, "a script that ran wrote an error: %s\n", message.c_str());
    std::abort();
  }
  if (status != 0) {
    if (message.empty() || message.back() != '\n') {
      std::fprintf(stderr, "a failed script left no error line: \"%s\"\n", message.c_str());
      std::abort();
    }
    fuzzsupport::check_message(message.substr(0, message.size() - 1), "panelhost: fuzz.panel:");
  }
  return 0;
}
