// Gauge `alt_knob`: sets the module's own selected altitude in 100 ft steps,
// without limits. Preselecting a new altitude cancels IAS and ALTSEL (each by
// an altitude-hold-off event); a held altitude (ALT) stays held.
#include <cstdint>

#include "autopilot_state.h"
#include "host_entry.h"
#include "panel_services.h"

// Declared ahead so that the background element below can point back at this gauge before the
// gauge itself is defined at the end of the file.
extern GaugeHeader alt_knob_gauge;

namespace {

constexpr double ALTITUDE_STEP_FT = 100.0;

// Only a mode reading exactly 1 is cancelled, and each one sends its own hold-off event, so two
// events go out if both read 1; alt_mode is never touched here, which keeps a held altitude.
void cancel_preselect_modes() {
  if (autopilot_state.altsel_mode == 1) {
    trigger_key_event(KEY_ALTITUDE_HOLD_OFF, 0);
    autopilot_state.altsel_mode = 0;
  }
  if (autopilot_state.ias_mode == 1) {
    trigger_key_event(KEY_ALTITUDE_HOLD_OFF, 0);
    autopilot_state.ias_mode = 0;
  }
}

// Cancels first, then adds one step with no ceiling: 5000 becomes 5100.
std::int32_t PANEL_CALL altitude_up(PixPoint*, std::uint32_t) {
  cancel_preselect_modes();
  autopilot_state.selected_altitude += ALTITUDE_STEP_FT;
  return 0;
}

// There is no floor: 0 becomes -100, which the display gauge then draws as 00000.
std::int32_t PANEL_CALL altitude_down(PixPoint*, std::uint32_t) {
  cancel_preselect_modes();
  autopilot_state.selected_altitude -= ALTITUDE_STEP_FT;
  return 0;
}

StaticImageElement alt_knob_background = {
    .header = {.kind = STATIC_IMAGE, .bitmap_id = 0x2500, .gauge = &alt_knob_gauge, .image_flags = 0x1},
};

Element* alt_knob_roots[] = {&alt_knob_background.header, nullptr};

// Two click areas inside one parent, upper half for up and lower half for down. Both also carry
// the repeat trigger, and the list must end with the end-parent and end-list entries.
MouseArea alt_knob_mouse_areas[] = {
    {.kind = AREA_PARENT, .cursor = -1, .help_id = 0xAD8D},
    {.kind = AREA_CHILD,
     .box = {0, 0, 60, 30},
     .cursor = 1,
     .trigger_flags = TRIGGER_CLICK | TRIGGER_REPEAT,
     .handler = host_entry<altitude_up>},
    {.kind = AREA_CHILD,
     .box = {0, 30, 60, 30},
     .cursor = 2,
     .trigger_flags = TRIGGER_CLICK | TRIGGER_REPEAT,
     .handler = host_entry<altitude_down>},
    {.kind = AREA_END_PARENT},
    {.kind = AREA_END_LIST},
};

}  // namespace

GaugeHeader alt_knob_gauge = {
    .version = 800,
    .name = "alt_knob",
    .elements = alt_knob_roots,
    .size_mm = 40,
    .mouse_areas = alt_knob_mouse_areas,
};
