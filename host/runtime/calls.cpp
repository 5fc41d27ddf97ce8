// Calls into a placed gauge outside the update: its gauge callback with any
// service code, and the seven routines of a version-700 gauge.
#include <string>

#include "runtime/panel_records.h"

namespace panelhost {

// Does nothing when the header has no gauge_callback. Otherwise the call runs while an ActiveScope
// on this panel is alive.
void Panel::call_gauge_callback(GaugeId id, std::int32_t service, std::uint32_t extra) {
  PlacedGauge& gauge = placed_gauge(id);
  if (gauge.header->gauge_callback != nullptr) {
    ActiveScope scope(this);
    gauge.code->gauge_callback(gauge.header, service, extra);
  }
}

// Each routine is called only when the header's matching slot is set. missing always throws, so
// its int32_t return type only lets it sit in the conditional expressions. The scope is opened
// before the switch, so it also spans a throw from missing.
std::int32_t Panel::call_routine(GaugeId id, Routine routine, std::uint32_t argument) {
  GaugeHeader* header = placed_gauge(id).header;
  ModuleCode& code = *placed_gauge(id).code;
  ActiveScope scope(this);
  auto missing = [&](const char* name) -> std::int32_t {
    throw HostError(std::string("gauge '") + header->name + "' has no " + name + " routine");
  };
  switch (routine) {
    case Routine::QUERY:
      return header->query ? code.routine(header, Routine::QUERY, argument) : missing("query");
    case Routine::INSTALL:
      return header->install ? code.routine(header, Routine::INSTALL, argument) : missing("install");
    case Routine::INITIALIZE:
      return header->initialize ? code.routine(header, Routine::INITIALIZE, argument) : missing("initialize");
    case Routine::UPDATE:
      return header->update ? code.routine(header, Routine::UPDATE, argument) : missing("update");
    case Routine::GENERATE:
      return header->generate ? code.routine(header, Routine::GENERATE, argument) : missing("generate");
    case Routine::DRAW:
      return header->draw ? code.routine(header, Routine::DRAW, argument) : missing("draw");
    case Routine::KILL:
      return header->kill ? code.routine(header, Routine::KILL, argument) : missing("kill");
  }
  // Reached only for a Routine value outside the seven cases; the message then reads "has no such
  // routine".
  return missing("such");
}

}  // namespace panelhost
