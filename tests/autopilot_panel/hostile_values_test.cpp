// Every autopilot gauge against host values no simulator should send.
#include "hostile_values_support.h"

TEST(AutopilotPanelHostileValues, NothingBreaksAndEveryTextFits) {
  paneltest::sweep_hostile_values(AUTOPILOT_PANEL_PATH);
}
