// The 32-bit Windows modules, from the windows preset's build
// (PANEL_WINDOWS_BUILD_DIR). A test that reads them starts with
// SKIP_UNLESS_BUILT(file, ...): where one is missing the test is skipped, with
// one line saying how to build them, instead of failing for want of a file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

namespace hosttest {

inline const std::string WINDOWS = WINDOWS_BUILD_DIR;
inline const std::string ENGINE_GAU = WINDOWS + "/engine_panel/engine_panel.gau";
inline const std::string AUTOPILOT_GAU = WINDOWS + "/autopilot_panel/autopilot_panel.gau";
inline const std::string FIXTURE_GAU = WINDOWS + "/tests/fixture_panel/fixture_panel.gau";

// Why the test cannot run: the first of the files that is not there, and the
// command that builds it; empty when all are there.
inline std::string not_built(std::initializer_list<std::filesystem::path> files) {
  for (const auto& file : files) {
    if (!std::filesystem::is_regular_file(file)) {
      return file.string() + " not built: run `" WINDOWS_BUILD_COMMAND "`";
    }
  }
  return {};
}

}  // namespace hosttest

#define SKIP_UNLESS_BUILT(...)                                                                        \
  if (const std::string why_not_built = ::hosttest::not_built({__VA_ARGS__}); !why_not_built.empty()) \
  GTEST_SKIP() << why_not_built
