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

static_assert(sizeof(PanelServices) == PANEL_SERVICE_ENTRIES * sizeof(void*));
static_assert(offsetof(PanelServices, element_list_query) == 24 * sizeof(void*));
static_assert(offsetof(PanelServices, element_list_plot) == 29 * sizeof(void*));
static_assert(offsetof(PanelServices, element_list_kill) == 31 * sizeof(void*));
static_assert(offsetof(PanelServices, trigger_key_event) == 36 * sizeof(void*));
static_assert(offsetof(PanelServices, lookup_var) == 40 * sizeof(void*));

// ---------------------------------------------------------------------------
// Module side

// The module's exports, defined once per module (Linkage in the module's own
// linkage file, ImportTable in the framework).
extern "C" PANEL_EXPORT ModuleLinkage Linkage;
extern "C" PANEL_EXPORT ModuleImportTable ImportTable;

inline PanelServices* panel_services() { return static_cast<PanelServices*>(ImportTable.entries[0].pointer); }

// The current value of a host variable.
double lookup_var(std::uint32_t token);

// Sends a command to the simulator.
void trigger_key_event(std::uint32_t event_id, std::int32_t value);

// Module initialisation and shutdown: every module variable already holds its
// value from load, and nothing is saved, so both do nothing.
void PANEL_CALL module_init();
void PANEL_CALL module_deinit();
