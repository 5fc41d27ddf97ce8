/*
 * Each routine fetches the service table through panel_services() on every call and forwards the
 * first gauge's first root element to the matching element-list service, with draw going to plot,
 * plus install's handle or generate's argument.
 */
#include "gauge_routines.h"

#include "panel_services.h"

namespace {
// Requires Linkage.gauges[0] to be set and its elements list to hold a root; neither is checked.
Element* first_gauge_root() { return Linkage.gauges[0]->elements[0]; }
}  // namespace

namespace gauge_routines {
std::int32_t PANEL_CALL query() { return panel_services()->element_list_query(first_gauge_root()); }
std::int32_t PANEL_CALL install(std::uint32_t h) {
  return panel_services()->element_list_install(first_gauge_root(), h);
}
std::int32_t PANEL_CALL initialize() { return panel_services()->element_list_initialize(first_gauge_root()); }
std::int32_t PANEL_CALL update() { return panel_services()->element_list_update(first_gauge_root()); }
std::int32_t PANEL_CALL generate(std::uint32_t p) {
  return panel_services()->element_list_generate(first_gauge_root(), p);
}
std::int32_t PANEL_CALL draw() { return panel_services()->element_list_plot(first_gauge_root()); }
std::int32_t PANEL_CALL kill() { return panel_services()->element_list_kill(first_gauge_root()); }
}  // namespace gauge_routines
