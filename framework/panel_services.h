// The host's service table and the module's binding to it.
//
// The host writes the address of its PanelServices table into entry 1 of the
// module's ImportTable before it calls anything in the module; every call into
// the host goes through that pointer.
#pragma once

#include <cstdint>

#include "gauge.h"

using ServiceEntry = void(PANEL_CALL*)();

struct PanelServices {
  ServiceEntry entries_0_23[24];
  std::int32_t(PANEL_CALL* element_list_query)(Element* root);                      // 24
  std::int32_t(PANEL_CALL* element_list_install)(Element* root, std::uint32_t h);   // 25
  std::int32_t(PANEL_CALL* element_list_initialize)(Element* root);                 // 26
  std::int32_t(PANEL_CALL* element_list_update)(Element* root);                     // 27
  std::int32_t(PANEL_CALL* element_list_generate)(Element* root, std::uint32_t p);  // 28
  std::int32_t(PANEL_CALL* element_list_plot)(Element* root);                       // 29
  ServiceEntry entry_30;
  std::int32_t(PANEL_CALL* element_list_kill)(Element* root);  // 31
  ServiceEntry entries_32_35[4];
  std::int32_t(PANEL_CALL* trigger_key_event)(std::uint32_t event_id, std::int32_t value);  // 36
  ServiceEntry entries_37_39[3];
  std::int32_t(PANEL_CALL* lookup_var)(SourceVar* var);  // 40
  ServiceEntry entries_41_47[7];
};

// Number of entries in the table the host provides.
inline constexpr unsigned PANEL_SERVICE_ENTRIES = 48;

// The entries the modules call, by number: the names every caller and
// emulator of the table uses.
enum PanelServiceEntry : unsigned {
  SERVICE_ELEMENT_LIST_QUERY = 24,
  SERVICE_ELEMENT_LIST_INSTALL = 25,
  SERVICE_ELEMENT_LIST_INITIALIZE = 26,
  SERVICE_ELEMENT_LIST_UPDATE = 27,
  SERVICE_ELEMENT_LIST_GENERATE = 28,
  SERVICE_ELEMENT_LIST_PLOT = 29,
  SERVICE_ELEMENT_LIST_KILL = 31,
  SERVICE_TRIGGER_KEY_EVENT = 36,
  SERVICE_LOOKUP_VAR = 40,
};

// Whether an entry is one of the element-list services (entry 30 between
// them is not).
constexpr bool is_element_list_service(unsigned entry) {
  return entry >= SERVICE_ELEMENT_LIST_QUERY && entry <= SERVICE_ELEMENT_LIST_KILL && entry != 30;
}

#define PANEL_SERVICE_AT(field, entry) (offsetof(PanelServices, field) == (entry) * sizeof(void*))
static_assert(sizeof(PanelServices) == PANEL_SERVICE_ENTRIES * sizeof(void*));
static_assert(PANEL_SERVICE_AT(element_list_query, SERVICE_ELEMENT_LIST_QUERY) &&
              PANEL_SERVICE_AT(element_list_install, SERVICE_ELEMENT_LIST_INSTALL) &&
              PANEL_SERVICE_AT(element_list_initialize, SERVICE_ELEMENT_LIST_INITIALIZE) &&
              PANEL_SERVICE_AT(element_list_update, SERVICE_ELEMENT_LIST_UPDATE) &&
              PANEL_SERVICE_AT(element_list_generate, SERVICE_ELEMENT_LIST_GENERATE) &&
              PANEL_SERVICE_AT(element_list_plot, SERVICE_ELEMENT_LIST_PLOT) &&
              PANEL_SERVICE_AT(element_list_kill, SERVICE_ELEMENT_LIST_KILL) &&
              PANEL_SERVICE_AT(trigger_key_event, SERVICE_TRIGGER_KEY_EVENT) &&
              PANEL_SERVICE_AT(lookup_var, SERVICE_LOOKUP_VAR));
#undef PANEL_SERVICE_AT

// ---------------------------------------------------------------------------
// Module side

// The module's exports, defined once per module (Linkage in the module's own
// linkage file, ImportTable in the framework).
extern "C" PANEL_EXPORT ModuleLinkage Linkage;
extern "C" PANEL_EXPORT ModuleImportTable ImportTable;

inline PanelServices* panel_services() { return static_cast<PanelServices*>(ImportTable.entries[0].pointer); }

// The current value of a host variable. Inline: most gauges read a few on
// every update, and a call of its own would cost as much as the read.
// Every read goes through one record: the host fills its value before it
// returns and calls into no module while it does, so no read sees another's;
// and a record built afresh on the stack each time was most of a read's
// stores, which cost where a module runs emulated.
inline double lookup_var(std::uint32_t token) {
  static SourceVar var;
  var.token = token;
  panel_services()->lookup_var(&var);
  return var.value;
}

// Sends a command to the simulator.
void trigger_key_event(std::uint32_t event_id, std::int32_t value);

// Module initialisation and shutdown: every module variable already holds its
// value from load, and nothing is saved, so both do nothing.
void PANEL_CALL module_init();
void PANEL_CALL module_deinit();
