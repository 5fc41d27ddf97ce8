// Module-wide values the engine gauges share. Each has one writing gauge (the
// propeller-brake flags two); a gauge that is not on the panel never writes,
// so its readers see the value from load. Flags hold exactly 0.0 or 1.0 and
// detents exactly 0.0, 1.0, 2.0 or 3.0: readers compare them for equality.
#pragma once

struct EnginePanelState {
  double prop_rpm_1;           // engine-1 propeller rpm as the proprpm1 needle last read it, 0..14000
  double prop_rpm_2;           // engine-2 propeller rpm as last read, not limited
  double prop_rpm_2_shown;     // engine-2 propeller rpm as indicated (runs down/up with the brake)
  double cond_lever_1_detent;  // condition lever 1 detent, 0..3 from the top of its travel
  double cond_lever_2_detent;
  double cond_lever_1_pos;  // drawn position of condition lever 1, lever units
  double cond_lever_2_pos;
  double prop_brake_on;       // engine-2 propeller brake engaged
  double prop_brake_moving;   // brake operated, indicated rpm not yet at its new value
  double prop_brake_toggled;  // brake operated, the needle has not yet taken its new starting point
  double target_torque;       // power-management target torque, 1.0 = 100 %
  double dial_lighting;       // > 0: the dials show their lit sets
};

extern EnginePanelState engine_panel_state;
