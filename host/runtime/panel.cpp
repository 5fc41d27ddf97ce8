#include "runtime/panel.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "emu/emulated_code.h"
#include "runtime/module_code.h"
#include "runtime/needle.h"
#include "panel_services.h"

namespace panelhost {

// The service entry points' way to the panel's private records.
struct ServiceCalls {
  static constexpr std::uint32_t SMALL_TOKENS = Panel::SMALL_TOKENS;
  static void key_event(Panel& panel, std::uint32_t id, std::int32_t value) { panel.record_key_event(id, value); }
  static std::int32_t element_list(Panel& panel, ElementListService service, Element* root, std::uint32_t argument) {
    return panel.record_element_list_call(service, root, argument);
  }
  static void lookup(Panel& panel, std::uint32_t token) { panel.note_lookup(token); }
};

namespace {

// The panel whose call into a module is running; the service entry points act
// on it. The panel thread is the only thread that calls modules.
Panel* active_panel = nullptr;

class ActiveScope {
 public:
  explicit ActiveScope(Panel* panel) : previous_(active_panel) { active_panel = panel; }
  ~ActiveScope() { active_panel = previous_; }
  ActiveScope(const ActiveScope&) = delete;
  ActiveScope& operator=(const ActiveScope&) = delete;

 private:
  Panel* previous_;
};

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

[[gnu::noinline]] std::int32_t lookup_large_var(SourceVar* var) {
  Panel& panel = current_panel("lookup_var");
  ServiceCalls::lookup(panel, var->token);
  var->value = panel.var(var->token);
  return 1;
}

// Small tokens, which the gauges use, without a stack frame; the rest (and
// a call from outside the host's) on their own path.
std::int32_t PANEL_CALL service_lookup_var(SourceVar* var) {
  Panel* panel = active_panel;
  const std::uint32_t token = var->token;
  if (panel == nullptr || token >= ServiceCalls::SMALL_TOKENS) [[unlikely]]
    return lookup_large_var(var);
  ServiceCalls::lookup(*panel, token);
  var->value = panel->var(token);
  return 1;
}

std::int32_t PANEL_CALL service_trigger_key_event(std::uint32_t event_id, std::int32_t value) {
  ServiceCalls::key_event(current_panel("trigger_key_event"), event_id, value);
  return 1;
}

std::int32_t PANEL_CALL service_element_list_query(Element* root) {
  return ServiceCalls::element_list(current_panel("element_list_query"), ElementListService::QUERY, root, 0);
}
std::int32_t PANEL_CALL service_element_list_install(Element* root, std::uint32_t h) {
  return ServiceCalls::element_list(current_panel("element_list_install"), ElementListService::INSTALL, root, h);
}
std::int32_t PANEL_CALL service_element_list_initialize(Element* root) {
  return ServiceCalls::element_list(current_panel("element_list_initialize"), ElementListService::INITIALIZE, root, 0);
}
std::int32_t PANEL_CALL service_element_list_update(Element* root) {
  return ServiceCalls::element_list(current_panel("element_list_update"), ElementListService::UPDATE, root, 0);
}
std::int32_t PANEL_CALL service_element_list_generate(Element* root, std::uint32_t p) {
  return ServiceCalls::element_list(current_panel("element_list_generate"), ElementListService::GENERATE, root, p);
}
std::int32_t PANEL_CALL service_element_list_plot(Element* root) {
  return ServiceCalls::element_list(current_panel("element_list_plot"), ElementListService::PLOT, root, 0);
}
std::int32_t PANEL_CALL service_element_list_kill(Element* root) {
  return ServiceCalls::element_list(current_panel("element_list_kill"), ElementListService::KILL, root, 0);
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

PanelServices make_services() {
  constexpr auto stubs = missing_services(std::make_integer_sequence<unsigned, PANEL_SERVICE_ENTRIES>{});
  PanelServices services{};
  for (unsigned i = 0; i < 24; ++i) services.entries_0_23[i] = stubs[i];
  services.element_list_query = service_element_list_query;
  services.element_list_install = service_element_list_install;
  services.element_list_initialize = service_element_list_initialize;
  services.element_list_update = service_element_list_update;
  services.element_list_generate = service_element_list_generate;
  services.element_list_plot = service_element_list_plot;
  services.entry_30 = stubs[30];
  services.element_list_kill = service_element_list_kill;
  for (unsigned i = 0; i < 4; ++i) services.entries_32_35[i] = stubs[32 + i];
  services.trigger_key_event = service_trigger_key_event;
  for (unsigned i = 0; i < 3; ++i) services.entries_37_39[i] = stubs[37 + i];
  services.lookup_var = service_lookup_var;
  for (unsigned i = 0; i < 7; ++i) services.entries_41_47[i] = stubs[41 + i];
  return services;
}

PanelServices host_services = make_services();

// Bytes past a text buffer that must come back untouched.
constexpr std::size_t TEXT_GUARD = 32;
constexpr char GUARD_BYTE = static_cast<char>(0xA5);
// Longest text an element may ask for.
constexpr std::uint32_t MAX_TEXT_CHARS = 4096;

// Guard bytes enough for any text buffer, to compare with.
struct GuardBytes {
  std::array<char, MAX_TEXT_CHARS + 1 + TEXT_GUARD + 8> bytes;
  GuardBytes() { bytes.fill(GUARD_BYTE); }
};
const GuardBytes guard_bytes;

// Whether `size` bytes are all guard bytes.
bool all_guard(const char* bytes, std::size_t size) { return std::memcmp(bytes, guard_bytes.bytes.data(), size) == 0; }

// A text buffer of room + TEXT_GUARD bytes, rounded up to whole words.
std::size_t text_buffer_size(std::uint32_t max_chars) { return (max_chars + 1 + TEXT_GUARD + 7) / 8 * 8; }

// A word of guard bytes, and the first word of a buffer as every callback
// finds it: an empty text (its NUL in the lowest byte), guard bytes after it.
constexpr std::uint64_t GUARD_WORD = 0xA5A5A5A5A5A5A5A5ull;
constexpr std::uint64_t EMPTY_TEXT_WORD = GUARD_WORD << 8;
static_assert(std::endian::native == std::endian::little);
// The words of a buffer for a text of up to seven characters.
constexpr std::uint32_t SHORT_TEXT_WORDS = (7 + 1 + TEXT_GUARD) / 8;

// Whether `count` words (at least 2) are all guard bytes, 16 bytes at a
// time.
inline bool all_guard_words(const std::uint64_t* words, std::uint32_t count) {
#if defined(__SSE2__)
  const __m128i guard = _mm_set1_epi8(static_cast<char>(0xA5));
  auto chunk = [&](std::uint32_t i) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i)), guard);
  };
  // As same_words: pairs of words, an odd count's last pair overlapping.
  __m128i same = chunk(count - 2);
  if (count == 4) {
    same = _mm_and_si128(same, chunk(0));
  } else {
    for (std::uint32_t i = 0; i + 2 < count; i += 2) same = _mm_and_si128(same, chunk(i));
  }
  return _mm_movemask_epi8(same) == 0xFFFF;
#else
  for (std::uint32_t i = 0; i < count; ++i) {
    if (words[i] != GUARD_WORD) return false;
  }
  return true;
#endif
}

// Whether `count` words (at least 2) are the same in both, 16 bytes at a
// time.
inline bool same_words(const std::uint64_t* a, const std::uint64_t* b, std::uint32_t count) {
#if defined(__SSE2__)
  auto chunk = [&](std::uint32_t i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    return _mm_cmpeq_epi8(x, y);
  };
  // Pairs of words from the front; an odd count takes its last pair
  // overlapping the one before. Five words (a text of up to seven
  // characters) without a loop.
  __m128i same = chunk(count - 2);
  if (count == 5) {
    same = _mm_and_si128(same, _mm_and_si128(chunk(0), chunk(2)));
  } else {
    for (std::uint32_t i = 0; i + 2 < count; i += 2) same = _mm_and_si128(same, chunk(i));
  }
  return _mm_movemask_epi8(same) == 0xFFFF;
#else
  for (std::uint32_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
#endif
}

// A mouse-area list longer than this has lost its end entry.
constexpr std::size_t MAX_MOUSE_AREAS = 4096;
// A tree larger than this is taken as malformed.
constexpr std::size_t MAX_ELEMENTS = 4096;

bool box_contains(const PixBox& box, int x, int y) {
  return x >= box.x && y >= box.y && static_cast<long long>(x) < static_cast<long long>(box.x) + box.width &&
         static_cast<long long>(y) < static_cast<long long>(box.y) + box.height;
}

bool box_is_zero(const PixBox& box) { return box.x == 0 && box.y == 0 && box.width == 0 && box.height == 0; }

struct AreaHit {
  MouseArea* area = nullptr;
  PixBox box{};  // relative to the gauge
};

// Finds the first child area, in list order, under the point (gauge pixels)
// whose enclosing parents all contain the point too.
std::optional<AreaHit> hit_test(MouseArea* areas, const std::string& gauge_name, int x, int y) {
  if (areas == nullptr) return std::nullopt;
  struct Frame {
    PixBox box;
    bool whole;     // whole gauge
    bool contains;  // this parent and all above it contain the point
  };
  std::vector<Frame> stack;
  for (std::size_t i = 0; i < MAX_MOUSE_AREAS; ++i) {
    MouseArea& area = areas[i];
    switch (area.kind) {
      case AREA_END_LIST:
        return std::nullopt;
      case AREA_PARENT: {
        Frame frame{};
        const Frame* outer = stack.empty() ? nullptr : &stack.back();
        bool outer_contains = outer == nullptr || outer->contains;
        if (box_is_zero(area.box)) {
          frame.whole = outer == nullptr || outer->whole;
          frame.box = outer != nullptr ? outer->box : PixBox{};
          frame.contains = outer_contains;
        } else {
          PixBox origin = (outer != nullptr && !outer->whole) ? outer->box : PixBox{};
          frame.whole = false;
          frame.box = {origin.x + area.box.x, origin.y + area.box.y, area.box.width, area.box.height};
          frame.contains = outer_contains && box_contains(frame.box, x, y);
        }
        stack.push_back(frame);
        break;
      }
      case AREA_CHILD: {
        const Frame* outer = stack.empty() ? nullptr : &stack.back();
        PixBox origin = (outer != nullptr && !outer->whole) ? outer->box : PixBox{};
        PixBox box{origin.x + area.box.x, origin.y + area.box.y, area.box.width, area.box.height};
        bool outer_contains = outer == nullptr || outer->contains;
        if (outer_contains && box_contains(box, x, y)) {
          return AreaHit{&area, box};
        }
        break;
      }
      case AREA_END_PARENT:
        if (!stack.empty()) stack.pop_back();
        break;
      default:
        throw HostError("gauge '" + gauge_name + "' has a mouse area of unknown kind " +
                        std::to_string(static_cast<unsigned>(area.kind)));
    }
  }
  throw HostError("the mouse-area list of gauge '" + gauge_name + "' has no end entry");
}

}  // namespace

// ---------------------------------------------------------------------------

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
  bool short_and_one_word = false;  // text_words is SHORT_TEXT_WORDS, changed_words 1
  NeedleScale scale;                // a NEEDLE's calibration angles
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

std::vector<std::pair<Element*, int>> element_tree(GaugeHeader* gauge) {
  std::vector<std::pair<Element*, int>> order;
  if (gauge == nullptr || gauge->elements == nullptr) return order;
  std::set<Element*> seen;
  // Depth-first: an element, then the elements of its next_elements list in
  // list order.
  std::vector<std::pair<Element*, int>> pending;
  std::vector<Element*> roots;
  for (Element** root = gauge->elements; *root != nullptr; ++root) roots.push_back(*root);
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) pending.emplace_back(*it, 0);
  while (!pending.empty()) {
    auto [element, depth] = pending.back();
    pending.pop_back();
    if (!seen.insert(element).second) {
      throw HostError(std::string("the element tree of gauge '") + (gauge->name ? gauge->name : "?") +
                      "' reaches one element twice");
    }
    if (order.size() >= MAX_ELEMENTS) {
      throw HostError(std::string("the element tree of gauge '") + (gauge->name ? gauge->name : "?") +
                      "' is too large");
    }
    order.emplace_back(element, depth);
    if (element->next_elements != nullptr) {
      std::vector<Element*> next;
      for (Element** child = element->next_elements; *child != nullptr; ++child) next.push_back(*child);
      for (auto it = next.rbegin(); it != next.rend(); ++it) pending.emplace_back(*it, depth + 1);
    }
  }
  return order;
}

std::size_t mouse_area_count(const MouseArea* areas) {
  if (areas == nullptr) return 0;
  for (std::size_t i = 0; i < MAX_MOUSE_AREAS; ++i) {
    if (areas[i].kind == AREA_END_LIST) return i + 1;
  }
  throw HostError("a mouse-area list has no end entry");
}

Panel::Panel() { tick_entry_ = var_entry(TOKEN_TICK); }

void Panel::prepare(ElementWork& work, const GaugeHeader* header) {
  Element* element = work.element;
  ElementView* view = work.view;
  work = ElementWork{};
  work.element = element;
  work.view = view;
  work.kind = element->kind;
  switch (element->kind) {
    case NEEDLE: {
      auto* needle = element_as<NeedleElement>(element);
      work.scale = NeedleScale(*needle);
      break;
    }
    case STRING: {
      auto* string = element_as<StringElement>(element);
      if (string->max_chars > MAX_TEXT_CHARS) {
        throw HostError(std::string("a string element of gauge '") + (header->name ? header->name : "?") +
                        "' asks for " + std::to_string(string->max_chars) + " characters");
      }
      // As every callback finds it: an empty text, guard bytes after it. The
      // copy of the last one starts out the same, with the view's text empty
      // as that buffer reads.
      work.text_words = static_cast<std::uint32_t>(text_buffer_size(string->max_chars) / 8);
      work.text = std::make_unique<std::uint64_t[]>(2 * std::size_t{work.text_words});
      std::fill_n(work.text.get(), 2 * work.text_words, GUARD_WORD);
      work.text[0] = EMPTY_TEXT_WORD;
      work.text[work.text_words] = EMPTY_TEXT_WORD;
      work.room = string->max_chars + 1;
      work.short_and_one_word = work.text_words == SHORT_TEXT_WORDS;
      view->text.clear();
      break;
    }
    default:
      break;
  }
  bind_slots(work);
}

// The element's slots in declaration order (null past its kind's).
std::array<SourceVar*, 3> element_slots(Element* element) {
  switch (element->kind) {
    case NEEDLE:
      return {&element_as<NeedleElement>(element)->source_var, nullptr, nullptr};
    case STRING: {
      SourceVar* vars = element_as<StringElement>(element)->source_vars;
      return {&vars[0], &vars[1], &vars[2]};
    }
    case ICON:
      return {&element_as<IconElement>(element)->source_var, nullptr, nullptr};
    case MOVING_IMAGE:
      return {&element_as<MovingImageElement>(element)->x_source_var,
              &element_as<MovingImageElement>(element)->y_source_var, nullptr};
    default:
      return {nullptr, nullptr, nullptr};
  }
}

// Binds each slot to its token's entry and works out the shape.
void Panel::bind_slots(ElementWork& work) {
  const auto vars = element_slots(work.element);
  std::uint32_t bound = 0;
  for (std::size_t k = 0; k < vars.size(); ++k) {
    ElementWork::Slot& slot = work.slots[k];
    slot.token = vars[k] != nullptr ? vars[k]->token : 0;
    if (slot.token != 0) {
      slot.entry = &var_entry(slot.token)->value;
      bound |= 1u << k;
    }
  }
  switch (work.kind) {
    case NEEDLE:
      work.shape = ElementWork::SHAPE_NEEDLE + bound;
      break;
    case ICON:
      work.shape = ElementWork::SHAPE_ICON + bound;
      break;
    case MOVING_IMAGE:
      work.shape = ElementWork::SHAPE_MOVING + bound;
      break;
    case STRING:
      work.shape = ElementWork::SHAPE_STRING + bound;
      break;
    case STATIC_IMAGE:
      work.shape = ElementWork::SHAPE_STATIC;
      break;
    default:
      work.shape = ElementWork::SHAPE_UNKNOWN;
      break;
  }
}

Panel::~Panel() {
  while (!modules_.empty()) {
    unload_module(modules_.begin()->first);
  }
}

ModuleId Panel::load_module(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::exists(path, error)) {
    throw HostError("cannot load module '" + path + "': no such file");
  }
  if (fs::is_directory(path, error)) {
    throw HostError("cannot load module '" + path + "': it is a directory");
  }
  // A Windows module (.gau) runs by emulation; anything else is a native
  // shared library.
  auto module = std::make_unique<LoadedModule>();
  if (fs::path(path).extension() == ".gau") {
    module->code = std::make_unique<EmulatedCode>(path, *this);
  } else {
    module->code = load_native_module(path, &host_services);
  }
  module->code->set_control_word(control_word_);
  ModuleLinkage* linkage = module->code->linkage();
  module->info.id = next_module_++;
  module->info.path = path;
  module->info.name = fs::path(path).stem().string();
  module->info.linkage = linkage;
  std::size_t count = 0;
  while (count < MAX_MODULE_GAUGES && linkage->gauges[count] != nullptr) {
    module->info.gauges.push_back(linkage->gauges[count]);
    ++count;
  }
  if (linkage->gauges[count] != nullptr) {
    throw HostError("'" + path + "' lists more gauges than a module can hold");
  }
  {
    ActiveScope scope(this);
    module->code->module_init();
  }
  ModuleId id = module->info.id;
  modules_.emplace(id, std::move(module));
  return id;
}

void Panel::unload_module(ModuleId id) {
  LoadedModule& module = loaded(id);
  std::vector<GaugeId> gauges;
  for (auto& [gauge_id, gauge] : gauges_) {
    if (gauge->module == id) gauges.push_back(gauge_id);
  }
  for (GaugeId gauge : gauges) remove(gauge);
  {
    ActiveScope scope(this);
    module.code->module_deinit();
  }
  modules_.erase(id);
}

Panel::LoadedModule& Panel::loaded(ModuleId id) const {
  auto it = modules_.find(id);
  if (it == modules_.end()) throw HostError("no module " + std::to_string(id) + " is loaded");
  return *it->second;
}

const ModuleInfo& Panel::module(ModuleId id) const { return loaded(id).info; }

ModuleCode& Panel::code(ModuleId id) const { return *loaded(id).code; }

ModuleId Panel::module_by_name(const std::string& name) const {
  for (auto& [id, module] : modules_) {
    if (module->info.name == name) return id;
  }
  std::string known;
  for (auto& [id, module] : modules_) known += (known.empty() ? "" : ", ") + module->info.name;
  throw HostError("no module '" + name + "' is loaded" + (known.empty() ? "" : "; loaded: " + known));
}

GaugeId Panel::place(const std::string& module_name, const std::string& gauge_name) {
  return place(module_by_name(module_name), gauge_name);
}

GaugeId Panel::place(ModuleId module_id, const std::string& gauge_name) {
  LoadedModule& module = loaded(module_id);
  GaugeHeader* header = nullptr;
  for (GaugeHeader* candidate : module.info.gauges) {
    if (candidate->name != nullptr && gauge_name == candidate->name) {
      header = candidate;
      break;
    }
  }
  if (header == nullptr) {
    std::string names;
    for (GaugeHeader* candidate : module.info.gauges) {
      names += std::string(names.empty() ? "" : ", ") + "'" + (candidate->name ? candidate->name : "") + "'";
    }
    throw HostError("module '" + module.info.name + "' has no gauge '" + gauge_name +
                    "'; its gauges are: " + (names.empty() ? "(none)" : names));
  }
  auto gauge = std::make_unique<PlacedGauge>();
  gauge->id = next_gauge_++;
  gauge->module = module_id;
  gauge->header = header;
  gauge->code = module.code.get();
  gauge->direct = gauge->code->callable_records();
  const auto tree = element_tree(header);
  gauge->views.reserve(tree.size());  // the work records point into it
  for (auto [element, depth] : tree) {
    ElementView& view = gauge->views.emplace_back();
    view.element = element;
    view.depth = depth;
    if (element->kind == STATIC_IMAGE) continue;
    ElementWork& work = gauge->work.emplace_back();
    work.element = element;
    work.view = &view;
    prepare(work, header);
  }
  GaugeId id = gauge->id;
  update_order_.push_back(gauge.get());
  gauges_.emplace(id, std::move(gauge));
  return id;
}

void Panel::remove(GaugeId id) {
  placed_gauge(id);
  if (press_ && press_->gauge == id) press_.reset();
  std::erase(update_order_, gauges_.at(id).get());
  gauges_.erase(id);
}

Panel::PlacedGauge& Panel::placed_gauge(GaugeId id) const {
  auto it = gauges_.find(id);
  if (it == gauges_.end()) throw HostError("no gauge " + std::to_string(id) + " is placed");
  return *it->second;
}

GaugeHeader* Panel::header(GaugeId id) const { return placed_gauge(id).header; }

ModuleId Panel::module_of(GaugeId id) const { return placed_gauge(id).module; }

std::vector<GaugeId> Panel::placed() const {
  std::vector<GaugeId> ids;
  for (auto& [id, gauge] : gauges_) ids.push_back(id);
  return ids;
}

const std::vector<ElementView>& Panel::elements(GaugeId id) const { return placed_gauge(id).views; }

const ElementView& Panel::element(GaugeId id, std::size_t index) const {
  const auto& views = elements(id);
  if (index >= views.size()) {
    throw HostError("gauge '" + std::string(placed_gauge(id).header->name) + "' has no element " +
                    std::to_string(index) + " (it has " + std::to_string(views.size()) + ")");
  }
  return views[index];
}

Panel::VarEntry* Panel::var_entry(std::uint32_t token) {
  VarEntry** small = token < SMALL_TOKENS ? &small_entries_[token] : nullptr;
  if (small != nullptr && *small != &var_entries_.front()) return *small;
  VarEntry** large = nullptr;
  if (small == nullptr) {
    auto [it, made] = large_entries_.try_emplace(token, nullptr);
    if (!made) return it->second;
    large = &it->second;
  }
  VarEntry* entry = &var_entries_.emplace_back(VarEntry{unset_value_, false});
  *(small != nullptr ? small : large) = entry;
  return entry;
}

void Panel::set_var(std::uint32_t token, double value) {
  VarEntry* entry = var_entry(token);
  entry->value = value;
  entry->set = true;
}

void Panel::set_unset_var_value(double value) {
  unset_value_ = value;
  for (VarEntry& entry : var_entries_) {
    if (!entry.set) entry.value = value;
  }
}

double Panel::large_var(std::uint32_t token) const {
  auto it = large_entries_.find(token);
  return it == large_entries_.end() ? unset_value_ : it->second->value;
}

void Panel::record_key_event(std::uint32_t id, std::int32_t value) {
  const KeyEvent event{id, value, updates_};
  key_events_.push_back(event);
  while (key_events_.size() > key_event_window_) {
    key_events_.pop_front();
    ++key_events_dropped_;
  }
  if (on_key_event) on_key_event(event);
}

void Panel::set_key_event_window(std::size_t events) {
  if (events < 1) throw HostError("the key-event window must hold at least one event");
  key_event_window_ = events;
  while (key_events_.size() > key_event_window_) {
    key_events_.pop_front();
    ++key_events_dropped_;
  }
}

std::int32_t Panel::record_element_list_call(ElementListService service, Element* root, std::uint32_t argument) {
  element_list_calls_.push_back({service, root, argument});
  return element_list_result_;
}

// One element's part of an update, its code picked by the element's shape:
// the slots that shape binds are read, those it leaves unbound only checked.
// Each returns false, having read and called nothing, when a module changed
// the element's kind or pointed a slot at another token since; the update
// then prepares the element again or binds its slots anew, and runs it by
// its new shape.
struct Panel::ElementUpdate {
  using Slot = ElementWork::Slot;

  // Whether the slot still holds the token it is bound to (0 when unbound).
  template <bool Bound>
  static bool holds(const Slot& slot, const SourceVar& var) {
    if constexpr (Bound) {
      return var.token == slot.token;
    } else {
      return var.token == 0;
    }
  }

  template <bool Bound>
  static void read(const Slot& slot, SourceVar& var) {
    if constexpr (Bound) {
      var.previous_value = var.value;
      var.value = *slot.entry;
    }
  }

  template <bool Direct, unsigned Slots>
  static bool needle(PlacedGauge& gauge, ElementWork& work) {
    auto* needle = element_as<NeedleElement>(work.element);
    if (needle->header.kind != NEEDLE || !holds<(Slots & 1) != 0>(work.slots[0], needle->source_var)) return false;
    read<(Slots & 1) != 0>(work.slots[0], needle->source_var);
    ElementView& view = *work.view;
    if (NeedleCallback callback = needle->update_callback; callback != nullptr) {
      view.value = Direct ? callback(needle) : gauge.code->element_callback(work.element, false, {});
      ++view.calls;
    }
    double angle;
    if (!work.scale.repeat(*needle, view.needle_angle, view.value, angle)) [[unlikely]] {
      if (!work.scale.fits(*needle)) work.scale = NeedleScale(*needle);
      angle = work.scale.next_angle(*needle, view.needle_angle, view.value);
    }
    view.needle_angle = angle;
    return true;
  }

  template <bool Direct, unsigned Slots>
  static bool icon(PlacedGauge& gauge, ElementWork& work) {
    auto* icon = element_as<IconElement>(work.element);
    if (icon->header.kind != ICON || !holds<(Slots & 1) != 0>(work.slots[0], icon->source_var)) return false;
    read<(Slots & 1) != 0>(work.slots[0], icon->source_var);
    if (IconCallback callback = icon->update_callback; callback != nullptr) {
      ElementView& view = *work.view;
      view.value = Direct ? callback(icon) : gauge.code->element_callback(work.element, false, {});
      ++view.calls;
    }
    return true;
  }

  template <bool Direct, unsigned Slots>
  static bool moving(PlacedGauge& gauge, ElementWork& work) {
    auto* moving = element_as<MovingImageElement>(work.element);
    if (moving->header.kind != MOVING_IMAGE || !holds<(Slots & 1) != 0>(work.slots[0], moving->x_source_var) ||
        !holds<(Slots & 2) != 0>(work.slots[1], moving->y_source_var)) {
      return false;
    }
    read<(Slots & 1) != 0>(work.slots[0], moving->x_source_var);
    read<(Slots & 2) != 0>(work.slots[1], moving->y_source_var);
    ElementView& view = *work.view;
    const MovingImageCallback x = moving->x_callback;
    if (x != nullptr) view.value = Direct ? x(moving) : gauge.code->element_callback(work.element, false, {});
    const MovingImageCallback y = moving->y_callback;
    if (y != nullptr) view.value_y = Direct ? y(moving) : gauge.code->element_callback(work.element, true, {});
    if (moving->x_callback != nullptr || moving->y_callback != nullptr) ++view.calls;
    return true;
  }

  template <bool Direct, unsigned Slots>
  static bool string(PlacedGauge& gauge, ElementWork& work) {
    auto* string = element_as<StringElement>(work.element);
    SourceVar* vars = string->source_vars;
    if (string->header.kind != STRING || !holds<(Slots & 1) != 0>(work.slots[0], vars[0]) ||
        !holds<(Slots & 2) != 0>(work.slots[1], vars[1]) || !holds<(Slots & 4) != 0>(work.slots[2], vars[2])) {
      return false;
    }
    read<(Slots & 1) != 0>(work.slots[0], vars[0]);
    read<(Slots & 2) != 0>(work.slots[1], vars[1]);
    read<(Slots & 4) != 0>(work.slots[2], vars[2]);
    ElementView& view = *work.view;
    std::uint64_t* words = work.text.get();
    char* data = reinterpret_cast<char*>(words);
    string->text = data;
    if (StringCallback callback = string->update_callback; callback != nullptr) {
      view.value = Direct ? callback(string)
                          : gauge.code->element_callback(work.element, false,
                                                         std::span<char>(data, std::size_t{work.text_words} * 8));
      ++view.calls;
    }
    // The buffer comes to the callback as an empty text followed by guard
    // bytes and is put back so after it. Left as the last callback left it,
    // it reads as the view shows it already: only the words that callback
    // changed are put back.
    // When that callback changed only the first word, the rest is compared
    // with guard bytes.
    // The most common buffer, five words (a text of up to seven characters)
    // whose last text changed only the first, with every offset known.
    if (work.short_and_one_word) [[likely]] {
      if (words[0] == words[SHORT_TEXT_WORDS] && all_guard_words(words + 1, SHORT_TEXT_WORDS - 1)) [[likely]] {
        words[0] = EMPTY_TEXT_WORD;
      } else {
        update_changed_text(work, view);
      }
      return true;
    }
    const std::uint32_t count = work.text_words;
    if (work.changed_words == 1 ? words[0] == words[count] && all_guard_words(words + 1, count - 1)
                                : same_words(words, words + count, count)) [[likely]] {
      words[0] = EMPTY_TEXT_WORD;
      // A few words: stored one by one (a call to memset costs more).
      for (std::uint32_t i = 1; i < work.changed_words; ++i) {
        words[i] = GUARD_WORD;
        asm("" : : "r"(words) : "memory");
      }
    } else {
      update_changed_text(work, view);
    }
    return true;
  }

  // Inlined into the loop over a gauge's elements: a call per element
  // would cost more than most elements' own work.
  template <bool Direct>
  [[gnu::always_inline]] static bool element(PlacedGauge& gauge, ElementWork& work) {
    switch (work.shape) {
      case ElementWork::SHAPE_NEEDLE:
        return needle<Direct, 0>(gauge, work);
      case ElementWork::SHAPE_NEEDLE + 1:
        return needle<Direct, 1>(gauge, work);
      case ElementWork::SHAPE_ICON:
        return icon<Direct, 0>(gauge, work);
      case ElementWork::SHAPE_ICON + 1:
        return icon<Direct, 1>(gauge, work);
      case ElementWork::SHAPE_MOVING:
        return moving<Direct, 0>(gauge, work);
      case ElementWork::SHAPE_MOVING + 1:
        return moving<Direct, 1>(gauge, work);
      case ElementWork::SHAPE_MOVING + 2:
        return moving<Direct, 2>(gauge, work);
      case ElementWork::SHAPE_MOVING + 3:
        return moving<Direct, 3>(gauge, work);
      case ElementWork::SHAPE_STRING:
        return string<Direct, 0>(gauge, work);
      case ElementWork::SHAPE_STRING + 1:
        return string<Direct, 1>(gauge, work);
      case ElementWork::SHAPE_STRING + 2:
        return string<Direct, 2>(gauge, work);
      case ElementWork::SHAPE_STRING + 3:
        return string<Direct, 3>(gauge, work);
      case ElementWork::SHAPE_STRING + 4:
        return string<Direct, 4>(gauge, work);
      case ElementWork::SHAPE_STRING + 5:
        return string<Direct, 5>(gauge, work);
      case ElementWork::SHAPE_STRING + 6:
        return string<Direct, 6>(gauge, work);
      case ElementWork::SHAPE_STRING + 7:
        return string<Direct, 7>(gauge, work);
      case ElementWork::SHAPE_STATIC:
        return work.element->kind == STATIC_IMAGE;
      case ElementWork::SHAPE_UNKNOWN:
        if (work.element->kind != work.kind) return false;
        throw HostError(std::string("gauge '") + gauge.header->name + "' has an element of unknown kind " +
                        std::to_string(static_cast<unsigned>(work.element->kind)));
      default:
        // bind_slots gives no other shape.
        __builtin_unreachable();
    }
  }
};

template <bool Direct>
void Panel::update_gauge(PlacedGauge& gauge) {
  for (ElementWork& work : gauge.work) {
    while (!ElementUpdate::element<Direct>(gauge, work)) [[unlikely]] {
        if (work.element->kind != work.kind) {
          prepare(work, gauge.header);
        } else {
          bind_slots(work);
        }
      }
  }
  if (GaugeCallback callback = gauge.header->gauge_callback; callback != nullptr) {
    if constexpr (Direct) {
      callback(gauge.header, SERVICE_PANEL_UPDATE, 0);
    } else {
      gauge.code->gauge_callback(gauge.header, SERVICE_PANEL_UPDATE, 0);
    }
  }
}

// A buffer that differs from the last: its text read and checked byte by
// byte, the buffer kept as the last and put back as the callback found it.
void Panel::update_changed_text(ElementWork& work, ElementView& view) {
  std::uint64_t* words = work.text.get();
  char* data = reinterpret_cast<char*>(words);
  const std::size_t size = std::size_t{work.text_words} * 8;
  const std::size_t room = work.room;
  std::copy_n(words, work.text_words, words + work.text_words);
  work.changed_words = 1;
  for (std::uint32_t i = work.text_words - 1; i > 0; --i) {
    if (words[i] != GUARD_WORD) {
      work.changed_words = i + 1;
      break;
    }
  }
  work.short_and_one_word = work.text_words == SHORT_TEXT_WORDS && work.changed_words == 1;
  std::size_t length = 0;
  while (length < room && data[length] != '\0') ++length;
  const bool ended = length < room;
  const bool untouched = ended && all_guard(data + length + 1, size - length - 1);
  const bool guard_intact = untouched || all_guard(data + room, TEXT_GUARD);
  view.text_overflow = view.text_overflow || !ended || !guard_intact;
  if (std::string_view(view.text) != std::string_view(data, length)) view.text.assign(data, length);
  if (untouched) {
    for (std::size_t k = 1; k <= length; ++k) data[k] = GUARD_BYTE;
  } else {
    std::memset(data, GUARD_BYTE, size);
  }
  data[0] = '\0';
}

void Panel::update(int count) {
  for (int n = 0; n < count; ++n) {
    ++updates_;
    ActiveScope scope(this);
    // By index: a key-event hook may place a gauge meanwhile.
    for (std::size_t g = 0; g < update_order_.size(); ++g) {
      PlacedGauge& gauge = *update_order_[g];
      if (gauge.direct) {
        update_gauge<true>(gauge);
      } else {
        update_gauge<false>(gauge);
      }
    }
    if (press_ && (press_->area->trigger_flags & TRIGGER_REPEAT) != 0 &&
        ++press_->updates_since_call >= repeat_interval_) {
      press_->updates_since_call = 0;
      call_handler(TRIGGER_REPEAT);
    }
    double next = std::floor(tick_entry_->value) + 1.0;
    tick_entry_->value = (next >= 0.0 && next <= 65535.0) ? next : 0.0;
    tick_entry_->set = true;
    if (after_update) after_update();
  }
}

void Panel::call_gauge_callback(GaugeId id, std::int32_t service, std::uint32_t extra) {
  PlacedGauge& gauge = placed_gauge(id);
  if (gauge.header->gauge_callback != nullptr) {
    ActiveScope scope(this);
    gauge.code->gauge_callback(gauge.header, service, extra);
  }
}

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
  return missing("such");
}

void Panel::call_handler(std::uint32_t flags) {
  PixPoint point = press_->point;
  ActiveScope scope(this);
  const GaugeId gauge = press_->gauge;
  const std::int32_t result = placed_gauge(gauge).code->mouse_handler(press_->area, point, flags);
  if (on_handler_result) on_handler_result(gauge, result);
}

bool Panel::mouse_down(GaugeId id, int x, int y) {
  PlacedGauge& gauge = placed_gauge(id);
  press_.reset();
  auto hit = hit_test(gauge.header->mouse_areas, gauge.header->name, x, y);
  if (!hit || hit->area->handler == nullptr) return false;
  press_ = std::make_unique<Press>();
  press_->gauge = id;
  press_->area = hit->area;
  press_->box = hit->box;
  press_->point = {x - hit->box.x, y - hit->box.y};
  std::uint32_t flags = hit->area->trigger_flags;
  if ((flags & TRIGGER_CLICK) != 0) {
    call_handler(TRIGGER_CLICK);
  } else if ((flags & TRIGGER_DRAG) != 0) {
    call_handler(TRIGGER_DRAG);
  }
  return true;
}

void Panel::mouse_move(int x, int y) {
  if (!press_) return;
  // In 64 bits: a point far from the area would wrap around in 32 and turn a
  // drag past one end into a drag past the other.
  auto relative = [](int point, int origin) {
    const std::int64_t offset = std::int64_t{point} - origin;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(offset, INT32_MIN, INT32_MAX));
  };
  press_->point = {relative(x, press_->box.x), relative(y, press_->box.y)};
  if ((press_->area->trigger_flags & TRIGGER_DRAG) != 0) call_handler(TRIGGER_DRAG);
}

void Panel::mouse_up() { press_.reset(); }

bool Panel::mouse_held() const { return press_ != nullptr; }

void Panel::track_lookups(bool on) {
  tracking_lookups_ = on;
  if (on) looked_up_.clear();
}

void Panel::set_control_word(std::uint16_t word) {
  control_word_ = word;
  for (auto& [id, module] : modules_) module->code->set_control_word(word);
}

void Panel::set_repeat_interval(int updates) {
  if (updates < 1) throw HostError("the mouse repeat interval must be at least one update");
  repeat_interval_ = updates;
}

}  // namespace panelhost
