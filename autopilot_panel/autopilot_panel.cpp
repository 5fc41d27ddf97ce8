// The autopilot_panel module's linkage: its gauges in the order the host lists them.
#include "host_entry.h"
#include "panel_services.h"

// Each of these gauge headers is defined in its own gauge file, and its address goes into the
// gauges list of the linkage below.
extern GaugeHeader autopilot_controls_gauge;
extern GaugeHeader autopilot_display_gauge;
extern GaugeHeader autopilot_adidisplay_gauge;
extern GaugeHeader vs_wheel_gauge;
extern GaugeHeader alt_knob_gauge;
extern GaugeHeader hdg_knob_gauge;
extern GaugeHeader crs_knob_gauge;

// The gauges list must keep its closing nullptr. The module's init and deinit entries go through
// host_entry, as every gauge callback in this module does.
PANEL_EXPORT ModuleLinkage Linkage = {
    .module_id = MODULE_ID,
    .module_init = host_entry<module_init>,
    .module_deinit = host_entry<module_deinit>,
    .flags = 0,
    .priority = 0,
    .version = 0x800,
    .gauges = {&autopilot_controls_gauge, &autopilot_display_gauge, &autopilot_adidisplay_gauge, &vs_wheel_gauge,
               &alt_knob_gauge, &hdg_knob_gauge, &crs_knob_gauge, nullptr},
};
