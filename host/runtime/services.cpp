// The host's services table as native modules see it: the entries the
// gauges call (lookup_var, trigger_key_event, the element-list services)
// carried out on the panel whose call into the module is running, and every
// other entry a stop that names it.
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "runtime/panel_records.h"

namespace panelhost {

Panel* active_panel = nullptr;

namespace {

[[noreturn]] void stop_host(const char* message) {
  std::fprintf(stderr, "panelhost: %s; stopping\n", message);
  std::fflush(stderr);
  std::abort();
}

[[noreturn]] [[gnu::noinline]] void outside_call(const char* service) {
  char message[160];
  std::snprintf(message, sizeof message, "a module called %s outside a call from the host", service);
  stop_host(message);
}

Panel& current_panel(const char* service) {
  if (active_panel == nullptr) outside_call(service);
  return *active_panel;
}

// --- the services the modules use

std::int32_t PANEL_CALL service_lookup_var(SourceVar* var) {
  var->value = ModuleServices::lookup_var(current_panel("lookup_var"), var->token);
  return 1;
}

std::int32_t PANEL_CALL service_trigger_key_event(std::uint32_t event_id, std::int32_t value) {
  ModuleServices::trigger_key_event(current_panel("trigger_key_event"), event_id, value);
  return 1;
}

std::int32_t PANEL_CALL service_element_list_query(Element* root) {
  return ModuleServices::element_list(current_panel("element_list_query"), ElementListService::QUERY, root, 0);
}
std::int32_t PANEL_CALL service_element_list_install(Element* root, std::uint32_t h) {
  return ModuleServices::element_list(current_panel("element_list_install"), ElementListService::INSTALL, root, h);
}
std::int32_t PANEL_CALL service_element_list_initialize(Element* root) {
  return ModuleServices::element_list(current_panel("element_list_initialize"), ElementListService::INITIALIZE, root,
                                      0);
}
std::int32_t PANEL_CALL service_element_list_update(Element* root) {
  return ModuleServices::element_list(current_panel("element_list_update"), ElementListService::UPDATE, root, 0);
}
std::int32_t PANEL_CALL service_element_list_generate(Element* root, std::uint32_t p) {
  return ModuleServices::element_list(current_panel("element_list_generate"), ElementListService::GENERATE, root, p);
}
std::int32_t PANEL_CALL service_element_list_plot(Element* root) {
  return ModuleServices::element_list(current_panel("element_list_plot"), ElementListService::PLOT, root, 0);
}
std::int32_t PANEL_CALL service_element_list_kill(Element* root) {
  return ModuleServices::element_list(current_panel("element_list_kill"), ElementListService::KILL, root, 0);
}

// Every entry this host does not provide stops the host, naming the entry.
template <unsigned Index>
void PANEL_CALL missing_service() {
  char message[120];
  std::snprintf(message, sizeof message, "a module called panel service entry %u, which this host does not provide",
                Index);
  stop_host(message);
}

template <unsigned... Index>
constexpr std::array<ServiceEntry, sizeof...(Index)> missing_services(std::integer_sequence<unsigned, Index...>) {
  return {&missing_service<Index>...};
}

// Every entry a stop naming it, then the entries this host provides by name.
PanelServices make_services() {
  constexpr auto stubs = missing_services(std::make_integer_sequence<unsigned, PANEL_SERVICE_ENTRIES>{});
  PanelServices services = std::bit_cast<PanelServices>(stubs);
  services.element_list_query = service_element_list_query;
  services.element_list_install = service_element_list_install;
  services.element_list_initialize = service_element_list_initialize;
  services.element_list_update = service_element_list_update;
  services.element_list_generate = service_element_list_generate;
  services.element_list_plot = service_element_list_plot;
  services.element_list_kill = service_element_list_kill;
  services.trigger_key_event = service_trigger_key_event;
  services.lookup_var = service_lookup_var;
  return services;
}

}  // namespace

PanelServices host_services = make_services();

}  // namespace panelhost
