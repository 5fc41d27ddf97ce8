// Our own panel host: loads gauge modules the way the simulator's panel system
// does, places their gauges, runs panel updates against a table of host
// variables, records the key events the gauges send, and passes mouse input to
// the gauges' mouse areas.
#pragma once

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gauge.h"
#include "runtime/host_error.h"
#include "runtime/meanings.h"

namespace panelhost {

// The host's tick counter; advances by one per panel update, 65535 wraps to 0.
inline constexpr std::uint32_t TOKEN_TICK = 0x1;

// Key events a panel keeps in memory unless told otherwise.
inline constexpr std::size_t DEFAULT_KEY_EVENT_WINDOW = 4096;

struct KeyEvent {
  std::uint32_t id = 0;
  std::int32_t value = 0;
  // The panel update during or after which the event was sent: 1 for the first
  // update and for mouse input between the first and the second, 0 before any.
  std::uint64_t update = 0;

  bool operator==(const KeyEvent&) const = default;
};

// The element-list services, for the routines of version-700 gauges.
enum class ElementListService { QUERY, INSTALL, INITIALIZE, UPDATE, GENERATE, PLOT, KILL };

struct ElementListCall {
  ElementListService service = ElementListService::QUERY;
  Element* root = nullptr;
  std::uint32_t argument = 0;
};

enum class Routine { QUERY, INSTALL, INITIALIZE, UPDATE, GENERATE, DRAW, KILL };

// What the host last saw of one element of a placed gauge.
struct ElementView {
  Element* element = nullptr;
  int depth = 0;               // 0 for a root
  double value = 0.0;          // callback result (x for a moving image)
  double value_y = 0.0;        // y callback result of a moving image
  std::string text;            // text of a STRING after its callback
  bool text_overflow = false;  // the callback wrote past max_chars + 1 or left no NUL
  std::uint64_t calls = 0;     // callback calls so far
  // A needle's drawn angle (radians clockwise from straight up, see needle.h):
  // set to the angle of the first value seen, then turned toward each new
  // value by at most the needle's max_degrees_per_update on every update.
  // NaN until the needle has an angle.
  double needle_angle = std::nan("");
  // What a failed system does to the element (NONE while no key of its
  // failure list is failed; the strongest effect when several are), and
  // what a frozen element holds from the moment it froze. The callbacks run
  // on all the same: value, text and the rest above stay the gauge's.
  FailureEffect failure = FailureEffect::NONE;
  double held_value = 0.0;
  double held_value_y = 0.0;
  std::string held_text;

  std::uint32_t image_flags() const { return element->image_flags; }
  bool hidden() const { return (element->image_flags & FLAG_HIDDEN) != 0; }
  // What the host shows, failures applied (a dark icon shows picture 0, a
  // dark string no text; a frozen needle's angle is held by the update).
  double shown_value() const {
    return failure == FailureEffect::FROZEN ? held_value : failure == FailureEffect::DARK ? 0.0 : value;
  }
  double shown_value_y() const {
    return failure == FailureEffect::FROZEN ? held_value_y : failure == FailureEffect::DARK ? 0.0 : value_y;
  }
  std::string_view shown_text() const {
    return failure == FailureEffect::FROZEN ? std::string_view(held_text)
           : failure == FailureEffect::DARK ? std::string_view()
                                            : std::string_view(text);
  }
  bool dark() const { return failure == FailureEffect::DARK; }
};

using ModuleId = int;
using GaugeId = int;

class ModuleCode;
class Panel;

// Opens one kind of module file for a panel and returns how the panel calls
// into it; a HostError naming the file when it cannot.
using ModuleLoader = std::function<std::unique_ptr<ModuleCode>(const std::string& path, Panel& panel)>;

struct ModuleInfo {
  ModuleId id = 0;
  std::string name;  // file name without directory and extension
  std::string path;
  ModuleLinkage* linkage = nullptr;
  std::vector<GaugeHeader*> gauges;
};

class Panel {
 public:
  Panel();
  ~Panel();
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  // --- modules
  // A module is a native shared library, or a file of a kind the panel's
  // caller gave it a loader for by extension (".gau", a 32-bit Windows module
  // run by emulation: emu/gau_loader.h). All kinds are driven alike.
  void add_loader(const std::string& extension, ModuleLoader loader);
  // Loads a module, binds the host services and calls module_init. Every load
  // starts from the module's state at load.
  ModuleId load_module(const std::string& path);
  // Removes the module's gauges, calls module_deinit and unloads it.
  void unload_module(ModuleId module);
  const ModuleInfo& module(ModuleId module) const;
  ModuleId module_by_name(const std::string& name) const;
  // How the host calls into a loaded module: native code or an emulated
  // .gau (emu/emulated_code.h).
  ModuleCode& code(ModuleId module) const;

  // --- gauges
  // Places a gauge by module and gauge name; an unknown name is an error that
  // lists the module's gauges.
  GaugeId place(ModuleId module, const std::string& gauge_name);
  GaugeId place(const std::string& module_name, const std::string& gauge_name);
  void remove(GaugeId gauge);
  GaugeHeader* header(GaugeId gauge) const;
  ModuleId module_of(GaugeId gauge) const;
  std::vector<GaugeId> placed() const;

  // Elements of a placed gauge in update order (depth first from each root,
  // an element before the elements of its next_elements list, in list order).
  const std::vector<ElementView>& elements(GaugeId gauge) const;
  const ElementView& element(GaugeId gauge, std::size_t index) const;

  // --- panel updates
  // One panel update: for each placed gauge in placement order, read the
  // declared tokens, call the element callbacks in update order, then the
  // gauge callback with the per-update service code. Then mouse repeats, then
  // the tick counter advances.
  void update(int count = 1);
  // Called at the end of every panel update (a trace hooks in here).
  std::function<void()> after_update;
  std::uint64_t update_count() const { return updates_; }

  void call_gauge_callback(GaugeId gauge, std::int32_t service, std::uint32_t extra);
  // Calls one of the header's seven routines (version 700); returns its result.
  std::int32_t call_routine(GaugeId gauge, Routine routine, std::uint32_t argument = 0);

  // --- host variables
  // Each token has one entry in a flat table; the gauges' token slots are
  // bound to their entries when a gauge is placed, so an update reads them
  // without looking tokens up.
  void set_var(std::uint32_t token, double value);
  // Unknown tokens read 0.0 (see below).
  double var(std::uint32_t token) const {
    return token < SMALL_TOKENS ? small_entries_[token]->value : large_var(token);
  }
  // What tokens that were never set read; 0.0 unless changed.
  void set_unset_var_value(double value);
  // Noting the tokens modules look up with lookup_var (slots are known from
  // the declarations; lookups only from running the code). Off unless turned
  // on; turning it on starts a fresh set.
  void track_lookups(bool on);
  const std::set<std::uint32_t>& looked_up() const { return looked_up_; }

  // --- key events
  // The most recent key events, oldest first: at most key_event_window() of
  // them, so that a long run keeps a bounded log in memory. Whoever needs every
  // event streams them from on_key_event.
  const std::deque<KeyEvent>& key_events() const { return key_events_; }
  // Every key event recorded since the panel was made or last cleared; the
  // first of key_events() is number key_event_count() - key_events().size().
  std::uint64_t key_event_count() const { return key_events_dropped_ + key_events_.size(); }
  std::uint64_t key_events_dropped() const { return key_events_dropped_; }
  void clear_key_events() {
    key_events_.clear();
    key_events_dropped_ = 0;
  }
  // How many recent key events are kept (at least 1; default 4096).
  std::size_t key_event_window() const { return key_event_window_; }
  void set_key_event_window(std::size_t events);
  // Called for every key event after it is recorded (a simulated aircraft hooks in here).
  std::function<void(const KeyEvent&)> on_key_event;

  // --- element-list services (used by version-700 routines)
  const std::vector<ElementListCall>& element_list_calls() const { return element_list_calls_; }
  void set_element_list_result(std::int32_t result) { element_list_result_ = result; }

  // --- mouse, in pixels of the gauge (any int: a move far outside the
  // pressed area reaches the handler held at the 32-bit range)
  // Returns true when the point lies in a child area with a handler.
  bool mouse_down(GaugeId gauge, int x, int y);
  void mouse_move(int x, int y);
  void mouse_up();
  bool mouse_held() const;
  // While the button is held on a repeating area, its handler runs again every
  // this many panel updates.
  void set_repeat_interval(int updates);
  // Called with the result of every mouse-handler call.
  std::function<void(GaugeId gauge, std::int32_t result)> on_handler_result;

  // --- failures
  // Fails or repairs a system by its failure key. While a key is failed,
  // every element whose failure list names it does what the record's action
  // says (runtime/meanings.h); gauges placed meanwhile too. Any key may be
  // failed, whether or not an element names it.
  void set_failed(std::uint32_t key, bool failed);
  bool failed(std::uint32_t key) const { return failed_keys_.contains(key); }
  const std::set<std::uint32_t>& failed_keys() const { return failed_keys_; }

  // --- emulated modules
  // The x87 control word every call into an emulated module starts with, for
  // the modules loaded and those loaded later (0x027F unless changed). Native
  // modules run with the host's own.
  void set_control_word(std::uint16_t word);
  std::uint16_t control_word() const { return control_word_; }

 private:
  // Used by the services a module calls while a call into it is running
  // (runtime/module_code.h).
  friend struct ModuleServices;
  void record_key_event(std::uint32_t id, std::int32_t value);
  // A module's lookup_var: a small token's entry read straight from the
  // table; a large token, or any token while lookups are noted, through one
  // call out of line (noted_var), which keeps the set's insertion off the
  // common path.
  double looked_up_var(std::uint32_t token) {
    if (token < SMALL_TOKENS && !tracking_lookups_) [[likely]] {
      return small_entries_[token]->value;
    }
    return noted_var(token);
  }
  double noted_var(std::uint32_t token);
  std::int32_t record_element_list_call(ElementListService service, Element* root, std::uint32_t argument);

  struct LoadedModule;
  struct PlacedGauge;
  struct Press;
  struct ElementWork;
  struct ElementUpdate;  // the update of one element, by kind and bound slots

  LoadedModule& loaded(ModuleId module) const;
  PlacedGauge& placed_gauge(GaugeId gauge) const;
  template <bool Direct>
  [[gnu::always_inline]] inline void update_gauge(PlacedGauge& gauge);
  static void update_changed_text(ElementWork& work, ElementView& view);
  double large_var(std::uint32_t token) const;
  void prepare(ElementWork& work, const GaugeHeader* header);
  void bind_slots(ElementWork& work);
  void call_handler(std::uint32_t flags);
  // Each view's failure effect worked out again from the failed keys; views
  // that freeze now hold what they show.
  void apply_failures(PlacedGauge& gauge);
  // After a gauge's update: frozen needles back at their held angles.
  static void hold_frozen(PlacedGauge& gauge);
  // A host variable's entry: what it reads (its value once set, the unset
  // value until then) and whether it was set.
  struct VarEntry {
    double value = 0.0;
    bool set = false;
  };
  // The entry of a token, made (not set) when it has none yet.
  VarEntry* var_entry(std::uint32_t token);

  std::map<std::string, ModuleLoader> loaders_;  // by extension
  std::map<ModuleId, std::unique_ptr<LoadedModule>> modules_;
  std::map<GaugeId, std::unique_ptr<PlacedGauge>> gauges_;
  std::vector<PlacedGauge*> update_order_;  // the placed gauges by id, as updated
  // Token -> entry: small tokens (all the gauges use) straight from a table,
  // others through a hash map. The first entry is no token's: small tokens
  // without an entry of their own read it, and it is never set. Entries do
  // not move once made, so token slots and the table hold their addresses.
  static constexpr std::uint32_t SMALL_TOKENS = 4096;
  std::deque<VarEntry> var_entries_ = std::deque<VarEntry>(1);
  std::vector<VarEntry*> small_entries_ = std::vector<VarEntry*>(SMALL_TOKENS, &var_entries_.front());
  std::unordered_map<std::uint32_t, VarEntry*> large_entries_;
  VarEntry* tick_entry_ = nullptr;
  double unset_value_ = 0.0;
  bool tracking_lookups_ = false;
  std::set<std::uint32_t> looked_up_;
  std::deque<KeyEvent> key_events_;
  std::uint64_t key_events_dropped_ = 0;
  std::size_t key_event_window_ = DEFAULT_KEY_EVENT_WINDOW;
  std::vector<ElementListCall> element_list_calls_;
  std::int32_t element_list_result_ = 1;
  std::unique_ptr<Press> press_;
  int repeat_interval_ = 3;
  std::uint16_t control_word_ = 0x027F;
  std::set<std::uint32_t> failed_keys_;
  std::uint64_t updates_ = 0;
  ModuleId next_module_ = 1;
  GaugeId next_gauge_ = 1;
};

// Walks a gauge's element tree in update order. Guards against a malformed
// tree that revisits an element.
std::vector<std::pair<Element*, int>> element_tree(GaugeHeader* gauge);

// Number of entries in a mouse-area list, closing and end entries included.
std::size_t mouse_area_count(const MouseArea* areas);

}  // namespace panelhost
