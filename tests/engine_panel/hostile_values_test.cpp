// Every engine gauge against host values no simulator should send.
#include "hostile_values_support.h"

TEST(EnginePanelHostileValues, NothingBreaksAndEveryTextFits) { paneltest::sweep_hostile_values(ENGINE_PANEL_PATH); }
