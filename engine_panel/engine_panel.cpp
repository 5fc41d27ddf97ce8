// The engine_panel module's linkage: its gauges in the order the host lists them.
#include "panel_services.h"

PANEL_EXPORT ModuleLinkage Linkage = {
    .module_id = MODULE_ID,
    .module_init = module_init,
    .module_deinit = module_deinit,
    .flags = 0,
    .priority = 0,
    .version = 0,
    .gauges = {nullptr},
};
