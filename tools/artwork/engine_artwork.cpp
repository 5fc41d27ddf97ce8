// The engine module's pictures: power-management panel, engine start panel,
// torque and propeller-speed dials, throttle quadrant, each job in its own
// file (engine_drawing.h).
#include "engine_drawing.h"

namespace artwork {

void draw_engine_panel(const Module& module, Drawn& drawn) {
  engine::draw_power_management(module, drawn);
  engine::draw_starters(module, drawn);
  engine::draw_dials(module, drawn);
  engine::draw_throttle(module, drawn);
}

}  // namespace artwork
