// The seven routines of a version-700 gauge header. They take no gauge
// argument and keep no state: each hands the root element of the module's
// first gauge to the host's element-list service of the same role and returns
// its result unchanged, whichever header the host calls them through.
#pragma once

#include <cstdint>

#include "gauge.h"

namespace gauge_routines {
std::int32_t PANEL_CALL query();
std::int32_t PANEL_CALL install(std::uint32_t h);
std::int32_t PANEL_CALL initialize();
std::int32_t PANEL_CALL update();
std::int32_t PANEL_CALL generate(std::uint32_t p);
std::int32_t PANEL_CALL draw();
std::int32_t PANEL_CALL kill();
}  // namespace gauge_routines
