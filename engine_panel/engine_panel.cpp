// The engine_panel module's linkage: its gauges in the order the host lists them.
#include "host_entry.h"
#include "panel_services.h"

// Each gauge header is defined in its gauge's own source file; these declarations let the linkage
// table below take their addresses.
extern GaugeHeader power_management_gauge;
extern GaugeHeader starters_gauge;
extern GaugeHeader torque1_gauge;
extern GaugeHeader torque2_gauge;
extern GaugeHeader proprpm1_gauge;
extern GaugeHeader proprpm2_gauge;
extern GaugeHeader throttle_levers_gauge;

// The null entry ends the gauge list, so a new gauge needs its extern above and its address placed
// before that null.
PANEL_EXPORT ModuleLinkage Linkage = {
    .module_id = MODULE_ID,
    .module_init = host_entry<module_init>,
    .module_deinit = host_entry<module_deinit>,
    .flags = 0,
    .priority = 0,
    .version = 0,
    .gauges = {&power_management_gauge, &starters_gauge, &torque1_gauge, &torque2_gauge, &proprpm1_gauge,
               &proprpm2_gauge, &throttle_levers_gauge, nullptr},
};
