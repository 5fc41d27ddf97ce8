// The pictures of each module, by bitmap number, and the panel background.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "image.h"
#include "module_reader.h"

namespace artwork {

using Drawn = std::map<std::uint32_t, Image>;

inline void add(Drawn& drawn, std::uint32_t id, Image image) {
  if (!drawn.emplace(id, std::move(image)).second)
    throw std::runtime_error("bitmap " + std::to_string(id) + " drawn twice");
}

void draw_engine_panel(const Module& module, Drawn& drawn);
void draw_autopilot_panel(const Module& module, Drawn& drawn);

// The main panel window: a cockpit panel with a recess for every gauge that
// panel.cfg places, and the throttle pedestal under the quadrant's levers
// (whose own background is transparent). The engine module gives the lever
// slots' places.
Image draw_panel_background(const std::filesystem::path& panel_cfg, const Module& engine_panel);

}  // namespace artwork
