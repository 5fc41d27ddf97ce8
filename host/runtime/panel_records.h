// The panel's own records, shared by the files that carry out Panel's jobs
// (loading, placing, variables, the update, calls, mouse input): a loaded
// module, a placed gauge with the work its update does per element, a held
// mouse press, and the scope in which the panel calls into a module.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "panel_services.h"
#include "runtime/module_code.h"
#include "runtime/needle.h"
#include "runtime/panel.h"

namespace panelhost {

// The panel whose call into a module is running; the service entry points act
// on it. The panel thread is the only thread that calls modules. Hidden, so
// that the host's own files reach it directly rather than through the global
// offset table of position-independent code (each call into a module sets it).
[[gnu::visibility("hidden")]] extern Panel* active_panel;

class ActiveScope {
 public:
  explicit ActiveScope(Panel* panel) : previous_(active_panel) { active_panel = panel; }
  ~ActiveScope() { active_panel = previous_; }
  ActiveScope(const ActiveScope&) = delete;
  ActiveScope& operator=(const ActiveScope&) = delete;

 private:
  Panel* previous_;
};

// The host's services table, bound into every native module (services.cpp).
extern PanelServices host_services;

struct Panel::LoadedModule {
  ModuleInfo info;
  std::unique_ptr<ModuleCode> code;  // native, or run by emulation
};

// What an update does for one element, worked out when its gauge is placed
// (and again should a module change the element's kind).
struct Panel::ElementWork {
  // A token slot and the host-variable entry of its token.
  struct Slot {
    std::uint32_t token = 0;        // the slot's token when bound (0: none)
    const double* entry = nullptr;  // what the token reads
  };
  Element* element = nullptr;
  ElementView* view = nullptr;
  ElementKind kind = STATIC_IMAGE;  // the kind it was prepared for
  // The kind and which slots are bound to a token, as one number the update
  // picks its code by: each kind's first shape, plus a bit per bound slot
  // in declaration order.
  enum Shape : std::uint32_t {
    SHAPE_NEEDLE = 0,  // 1 slot
    SHAPE_ICON = 2,    // 1 slot
    SHAPE_MOVING = 4,  // 2 slots
    SHAPE_STRING = 8,  // 3 slots
    SHAPE_STATIC = 16,
    SHAPE_UNKNOWN = 17,
  };
  std::uint32_t shape = SHAPE_STATIC;
  std::array<Slot, 3> slots{};  // in the order the element declares them
  // A STRING's buffer in whole words, guard bytes included, followed by a
  // copy of it as the last callback left it (the view already shows what
  // that copy holds); the part of the buffer the text may fill; and how many
  // words from the front that callback changed.
  std::unique_ptr<std::uint64_t[]> text;
  std::uint32_t text_words = 0;
  std::uint32_t room = 0;
  std::uint32_t changed_words = 1;
  NeedleScale scale;  // a NEEDLE's calibration angles
};

struct Panel::PlacedGauge {
  GaugeId id = 0;
  ModuleId module = 0;
  GaugeHeader* header = nullptr;
  ModuleCode* code = nullptr;  // its module's
  bool direct = false;         // callbacks called through the records (native)
  std::vector<ElementView> views;
  // What an update reads or calls, in update order: every element but those
  // placed as static images, which have neither token slots nor a callback.
  std::vector<ElementWork> work;
};

struct Panel::Press {
  GaugeId gauge = 0;
  MouseArea* area = nullptr;
  PixBox box{};
  PixPoint point{};  // relative to the area
  int updates_since_call = 0;
};

}  // namespace panelhost
