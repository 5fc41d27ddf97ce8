/*
 * Gives the shared engine-panel values their load-time state, which readers see until a writing
 * gauge runs.
 */
#include "engine_panel_state.h"

// Both condition-lever detents start at 1.0; every other value starts at zero.
EnginePanelState engine_panel_state = {
    .prop_rpm_1 = 0.0,
    .prop_rpm_2 = 0.0,
    .prop_rpm_2_shown = 0.0,
    .cond_lever_1_detent = 1.0,
    .cond_lever_2_detent = 1.0,
    .cond_lever_1_pos = 0.0,
    .cond_lever_2_pos = 0.0,
    .prop_brake_on = 0.0,
    .prop_brake_moving = 0.0,
    .prop_brake_toggled = 0.0,
    .target_torque = 0.0,
    .dial_lighting = 0.0,
};
