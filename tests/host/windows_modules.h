// The 32-bit Windows modules, built by the windows preset beside this build.
#pragma once

#include <string>

namespace hosttest {

inline const std::string WINDOWS = WINDOWS_BUILD_DIR;
inline const std::string ENGINE_GAU = WINDOWS + "/engine_panel/engine_panel.gau";
inline const std::string AUTOPILOT_GAU = WINDOWS + "/autopilot_panel/autopilot_panel.gau";
inline const std::string FIXTURE_GAU = WINDOWS + "/tests/fixture_panel/fixture_panel.gau";

}  // namespace hosttest
