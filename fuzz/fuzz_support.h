// Shared by the libFuzzer harnesses: a scratch folder of the process's own for
// inputs that the readers take as files, and the check that an error the host
// reports is the one line its commands print.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "module_snapshot.h"

namespace fuzzsupport {

// A folder for this process's files, in memory where the machine has /dev/shm.
inline const std::filesystem::path& scratch() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    auto path = base / ("panel-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

inline std::filesystem::path write_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const auto path = scratch() / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

// Stops the run unless the message is one line starting with `prefix`.
inline void check_message(std::string_view message, std::string_view prefix) {
  if (message.substr(0, prefix.size()) != prefix || message.find('\n') != std::string_view::npos ||
      message.find('\r') != std::string_view::npos) {
    std::fprintf(stderr, "malformed error message (wanted one line starting \"%.*s\"): %.*s\n",
                 static_cast<int>(prefix.size()), prefix.data(), static_cast<int>(message.size()), message.data());
    std::abort();
  }
}

// Gauge modules that the host loads and unloads on every input. Under
// libFuzzer an instrumented module must never be unmapped (its coverage
// counters stay registered and are cleared before every input), so they are
// opened once more here and never closed; the host's unload then leaves them
// mapped, and restore() puts their data back to the state at load that a real
// unload and load would give.
class PinnedModules {
 public:
  explicit PinnedModules(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
        std::abort();
      }
      snapshots_.emplace_back(path);
    }
  }
  void restore() const {
    for (const auto& snapshot : snapshots_) snapshot.restore();
  }

 private:
  std::vector<gaugecheck::ModuleSnapshot> snapshots_;
};

}  // namespace fuzzsupport
