// How the host calls into one loaded module, whatever kind it is.
//
// The runtime reads a module's records (Linkage, gauge headers, elements,
// mouse areas) as native records: for a native library they are the module's
// own; for a module run by emulation they are host copies that the module's
// side keeps in step with the 32-bit records in guest memory around every
// call. Every call into module code goes through this interface; the
// function-pointer fields of the records only say whether there is a function
// to call, except for a native module (callable_records()), whose element and
// gauge callbacks the host's update calls through them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "gauge.h"
#include "runtime/panel.h"

namespace panelhost {

class ModuleCode {
 public:
  virtual ~ModuleCode() = default;

  virtual ModuleLinkage* linkage() = 0;
  virtual void module_init() = 0;
  virtual void module_deinit() = 0;

  // Calls an element's update callback (for a moving image: `y` picks the y
  // callback) and returns its result. A STRING's callback writes into `text`,
  // the host's buffer of max_chars + 1 bytes and a guard after them. Only
  // code whose records are not callable is asked: the host calls the others'
  // element callbacks through the records (callable_records()).
  virtual double element_callback(Element* /*element*/, bool /*y*/, std::span<char> /*text*/) {
    throw HostError("a native module's element callbacks are called through its records");
  }
  virtual void gauge_callback(GaugeHeader* gauge, std::int32_t service, std::uint32_t extra) = 0;
  virtual std::int32_t routine(GaugeHeader* gauge, Routine routine, std::uint32_t argument) = 0;
  virtual std::int32_t mouse_handler(MouseArea* area, PixPoint point, std::uint32_t flags) = 0;

  // The x87 control word each call into emulated code starts with; native
  // code runs with the host's own.
  virtual void set_control_word(std::uint16_t /*word*/) {}

  // Whether the function pointers of the module's records are its own code
  // in this process, so that the host may call its element and gauge
  // callbacks through them as element_callback and gauge_callback would
  // (native modules). False for code whose records are host copies.
  virtual bool callable_records() const { return false; }
};

// The services a module calls, carried out on the panel that called into
// it: the native services table and an emulated module's traps both end here.
struct ModuleServices {
  static double lookup_var(Panel& panel, std::uint32_t token) { return panel.looked_up_var(token); }
  static void trigger_key_event(Panel& panel, std::uint32_t event_id, std::int32_t value) {
    panel.record_key_event(event_id, value);
  }
  static std::int32_t element_list(Panel& panel, ElementListService service, Element* root, std::uint32_t argument) {
    return panel.record_element_list_call(service, root, argument);
  }
};

// Opens a native module (a shared library) and binds `services`, the host's
// services table, into its ImportTable. Throws HostError naming the file.
std::unique_ptr<ModuleCode> load_native_module(const std::string& path, void* services);

}  // namespace panelhost
