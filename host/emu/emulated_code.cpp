#include "emu/emulated_code.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstring>

#include "runtime/panel.h"

namespace panelhost {

namespace {

// The 32-bit layout of the records (see the static asserts in gauge.h).
namespace layout {
constexpr std::uint32_t ELEMENT_SIZE[] = {112, 160, 312, 0, 176, 216};  // by kind
constexpr std::uint32_t SLOT_SIZE = 32, SLOT_VALUE = 16;
constexpr std::uint32_t NEEDLE_CALIBRATION = 96, NEEDLE_CALLBACK = 108;
constexpr std::uint32_t STRING_TEXT = 184, STRING_CALLBACK = 256;
constexpr std::uint32_t ICON_CALLBACK = 120;
constexpr std::uint32_t MOVING_Y_SLOT = 112, MOVING_X_CALLBACK = 160, MOVING_Y_CALLBACK = 164;
constexpr std::uint32_t POINT_SIZE = 24;
constexpr std::uint32_t FAILURE_SIZE = 12;
constexpr std::uint32_t AREA_SIZE = 44, AREA_HANDLER = 36;
constexpr std::uint32_t GAUGE_SIZE = 120, GAUGE_ROUTINES = 12, GAUGE_CALLBACK = 84;
constexpr std::uint32_t LINKAGE_SIZE = 88;
}  // namespace layout

// Bounds on what a module's records may hold.
constexpr std::size_t MAX_LIST = 4096;
constexpr int MAX_DEPTH = 256;
constexpr std::size_t MAX_NAME = 256;
constexpr std::uint32_t MAX_TEXT = 4096;

// The function-pointer fields of copied records say only that the module has
// a function there; the runtime calls through ModuleCode, never through them.
[[noreturn]] void called_directly() {
  std::fputs("panelhost: a function of an emulated module was called as native code; stopping\n", stderr);
  std::abort();
}
double PANEL_CALL needle_stand_in(NeedleElement*) { called_directly(); }
double PANEL_CALL string_stand_in(StringElement*) { called_directly(); }
double PANEL_CALL icon_stand_in(IconElement*) { called_directly(); }
double PANEL_CALL moving_stand_in(MovingImageElement*) { called_directly(); }
std::int32_t PANEL_CALL handler_stand_in(PixPoint*, std::uint32_t) { called_directly(); }
void PANEL_CALL gauge_callback_stand_in(GaugeHeader*, std::int32_t, std::uint32_t) { called_directly(); }
void PANEL_CALL module_routine_stand_in() { called_directly(); }
std::int32_t PANEL_CALL routine_stand_in() { called_directly(); }
std::int32_t PANEL_CALL routine_1_stand_in(std::uint32_t) { called_directly(); }

template <typename Function>
Function stand_in_if(std::uint32_t guest, Function stand_in) {
  return guest != 0 ? stand_in : nullptr;
}

// Reads fields from a record's bytes.
struct Record {
  std::vector<std::uint8_t> bytes;
  std::uint32_t u32(std::uint32_t at) const {
    std::uint32_t v;
    std::memcpy(&v, &bytes.at(at + 3) - 3, 4);
    return v;
  }
  std::int32_t i32(std::uint32_t at) const { return static_cast<std::int32_t>(u32(at)); }
  double f64(std::uint32_t at) const {
    double v;
    std::memcpy(&v, &bytes.at(at + 7) - 7, 8);
    return v;
  }
  float f32(std::uint32_t at) const {
    float v;
    std::memcpy(&v, &bytes.at(at + 3) - 3, 4);
    return v;
  }
  PixPoint point(std::uint32_t at) const { return {i32(at), i32(at + 4)}; }
};

Record read_record(const EmulatedModule& module, std::uint32_t address, std::uint32_t size) {
  Record record;
  record.bytes.resize(size);
  module.read(address, record.bytes.data(), size);
  return record;
}

SourceVar slot_from(const Record& r, std::uint32_t at) {
  SourceVar slot;
  slot.token = r.u32(at);
  slot.value_type = r.u32(at + 8);
  slot.value = r.f64(at + layout::SLOT_VALUE);
  slot.previous_value = r.f64(at + layout::SLOT_VALUE + 8);
  return slot;
}

using Slots = ElementSlots;

Slots slots_of(Element* element) {
  switch (element->kind) {
    case NEEDLE:
      return {{{{64, &element_as<NeedleElement>(element)->source_var}}}, 1};
    case ICON:
      return {{{{64, &element_as<IconElement>(element)->source_var}}}, 1};
    case STRING: {
      auto* string = element_as<StringElement>(element);
      return {{{{64, &string->source_vars[0]}, {96, &string->source_vars[1]}, {128, &string->source_vars[2]}}}, 3};
    }
    case MOVING_IMAGE: {
      auto* moving = element_as<MovingImageElement>(element);
      return {{{{64, &moving->x_source_var}, {layout::MOVING_Y_SLOT, &moving->y_source_var}}}, 2};
    }
    default:
      return {};
  }
}

}  // namespace

EmulatedCode::EmulatedCode(const std::filesystem::path& path, Panel& panel) : panel_(panel), module_(path, *this) {
  linkage_address_ = module_.export_address("Linkage");
  const Record r = read_record(module_, linkage_address_, layout::LINKAGE_SIZE);
  linkage_.module_id = r.u32(0);
  linkage_.module_init = stand_in_if(r.u32(4), &module_routine_stand_in);
  linkage_.module_deinit = stand_in_if(r.u32(8), &module_routine_stand_in);
  linkage_.flags = r.u32(12);
  linkage_.priority = r.u32(16);
  linkage_.version = r.u32(20);
  for (std::size_t i = 0; i < MAX_MODULE_GAUGES + 1; ++i) {
    const std::uint32_t gauge = r.u32(24 + 4 * static_cast<std::uint32_t>(i));
    if (gauge == 0) break;
    linkage_.gauges[i] = copy_gauge(gauge);
  }
  point_ = module_.allocate(8);
  span_begin_ = element_at_.empty() ? 0 : element_at_.begin()->first;
  for (const auto& [address, element] : element_at_) {
    span_end_ = std::max(span_end_, address + layout::ELEMENT_SIZE[element->kind]);
  }
  if (span_end_ - span_begin_ > (1u << 22)) module_.image().fail("its element records are spread too far apart");
  span_.resize(span_end_ - span_begin_);
  for (const auto& [address, element] : element_at_) {
    refresh_entries_.push_back({address - span_begin_, element, slots_of(element)});
  }
}

EmulatedCode::~EmulatedCode() = default;

const char* EmulatedCode::copy_string(std::uint32_t address) {
  if (address == 0) return nullptr;
  return strings_text_.emplace_back(module_.c_string(address, MAX_NAME)).c_str();
}

GaugeHeader* EmulatedCode::copy_gauge(std::uint32_t address) {
  const Record r = read_record(module_, address, layout::GAUGE_SIZE);
  GaugeHeader& g = gauges_.emplace_back();
  gauge_address_[&g] = address;
  g.version = r.u32(0);
  g.name = copy_string(r.u32(4));
  g.query = stand_in_if(r.u32(12), &routine_stand_in);
  g.install = stand_in_if(r.u32(16), &routine_1_stand_in);
  g.initialize = stand_in_if(r.u32(20), &routine_stand_in);
  g.update = stand_in_if(r.u32(24), &routine_stand_in);
  g.generate = stand_in_if(r.u32(28), &routine_1_stand_in);
  g.draw = stand_in_if(r.u32(32), &routine_stand_in);
  g.kill = stand_in_if(r.u32(36), &routine_stand_in);
  g.size_mm = r.u32(44);
  g.size_y_mm = r.u32(48);
  g.x_adjust = r.f32(52);
  g.y_adjust = r.f32(56);
  g.placement = r.point(68);
  g.gauge_callback = stand_in_if(r.u32(layout::GAUGE_CALLBACK), &gauge_callback_stand_in);
  g.user_data = r.u32(88);
  g.parameters = copy_string(r.u32(92));
  g.usage = copy_string(r.u32(96));
  g.host_reserved_4 = r.i32(100);
  g.flags = r.u32(108);
  g.key_id = r.u32(112);
  g.elements = copy_element_list(r.u32(8), 0);
  g.mouse_areas = copy_mouse_areas(r.u32(80));
  // Elements point back at their gauge.
  for (auto& [element_address, element] : element_at_) {
    if (element->gauge == nullptr && module_.u32(element_address + 32) == address) element->gauge = &g;
  }
  return &g;
}

Element** EmulatedCode::copy_element_list(std::uint32_t address, int depth) {
  if (address == 0) return nullptr;
  if (depth > MAX_DEPTH) module_.image().fail("its element trees are nested too deep");
  std::vector<std::uint32_t> entries;
  for (std::uint32_t at = address;; at += 4) {
    const std::uint32_t entry = module_.u32(at);
    if (entry == 0) break;
    if (entries.size() >= MAX_LIST) module_.image().fail("an element list at " + hex32(address) + " has no end");
    entries.push_back(entry);
  }
  std::vector<Element*> list;
  for (std::uint32_t entry : entries) list.push_back(copy_element(entry, depth));
  list.push_back(nullptr);
  return element_lists_.emplace_back(std::move(list)).data();
}

Element* EmulatedCode::copy_element(std::uint32_t address, int depth) {
  if (auto it = element_at_.find(address); it != element_at_.end()) return it->second;
  const std::uint32_t kind = module_.u32(address);
  if (kind >= std::size(layout::ELEMENT_SIZE) || layout::ELEMENT_SIZE[kind] == 0) {
    module_.image().fail("the element at " + hex32(address) + " has unknown kind " + std::to_string(kind));
  }
  const Record r = read_record(module_, address, layout::ELEMENT_SIZE[kind]);
  Element* element = nullptr;
  switch (kind) {
    case STATIC_IMAGE:
      element = &statics_.emplace_back().header;
      break;
    case NEEDLE: {
      NeedleElement& n = needles_.emplace_back();
      n.source_var = slot_from(r, 64);
      const std::uint32_t count = r.u32(100);
      if (count > MAX_LIST)
        module_.image().fail("a needle at " + hex32(address) + " has " + std::to_string(count) + " calibration points");
      n.calibration_count = count;
      if (const std::uint32_t table = r.u32(layout::NEEDLE_CALIBRATION); table != 0) {
        std::vector<NonlinearityPoint>& points = calibrations_.emplace_back(count);
        const Record t = read_record(module_, table, count * layout::POINT_SIZE);
        for (std::uint32_t i = 0; i < count; ++i) {
          points[i].point = t.point(i * layout::POINT_SIZE);
          points[i].value = t.f64(i * layout::POINT_SIZE + 8);
          points[i].degrees = t.f64(i * layout::POINT_SIZE + 16);
        }
        n.calibration = points.data();
      }
      n.max_degrees_per_update = r.i32(104);
      n.update_callback = stand_in_if(r.u32(layout::NEEDLE_CALLBACK), &needle_stand_in);
      element = &n.header;
      break;
    }
    case STRING: {
      StringElement& s = strings_.emplace_back();
      for (std::uint32_t i = 0; i < 3; ++i) {
        s.source_vars[i] = slot_from(r, 64 + i * layout::SLOT_SIZE);
        s.saved_values[i] = r.f64(160 + i * 8);
      }
      s.box = r.point(188);
      s.foreground = r.u32(196);
      s.background = r.u32(200);
      s.highlight = r.u32(204);
      std::memcpy(s.font_name, &r.bytes[208], FONT_NAME_CHARS);
      s.font_name[FONT_NAME_CHARS - 1] = '\0';
      s.font_weight = r.i32(240);
      s.char_set = r.u32(244);
      s.draw_text_flags = r.u32(248);
      s.max_chars = r.u32(252);
      s.update_callback = stand_in_if(r.u32(layout::STRING_CALLBACK), &string_stand_in);
      element = &s.header;
      break;
    }
    case ICON: {
      IconElement& i = icons_.emplace_back();
      i.source_var = slot_from(r, 64);
      i.icon_mode = r.u32(96);
      i.icon_scale = r.f64(104);
      i.icon_offset = r.i32(112);
      i.image_count = r.u32(116);
      i.update_callback = stand_in_if(r.u32(layout::ICON_CALLBACK), &icon_stand_in);
      element = &i.header;
      break;
    }
    case MOVING_IMAGE: {
      MovingImageElement& m = moving_images_.emplace_back();
      m.x_source_var = slot_from(r, 64);
      m.x_min = r.f64(96);
      m.x_max = r.f64(104);
      m.y_source_var = slot_from(r, layout::MOVING_Y_SLOT);
      m.y_min = r.f64(144);
      m.y_max = r.f64(152);
      m.x_callback = stand_in_if(r.u32(layout::MOVING_X_CALLBACK), &moving_stand_in);
      m.y_callback = stand_in_if(r.u32(layout::MOVING_Y_CALLBACK), &moving_stand_in);
      element = &m.header;
      break;
    }
  }
  element->kind = static_cast<ElementKind>(kind);
  element->bitmap_id = r.u32(4);
  element->position = r.point(8);
  element->previous_position = r.point(16);
  element->offset = r.point(24);
  element->image_flags = r.u32(48);
  element->image_flags_2 = r.u32(52);
  element->reserved = r.u32(56);
  if (const std::uint32_t list = r.u32(44); list != 0) {
    std::vector<FailureRecord>& records = failures_.emplace_back();
    for (std::uint32_t at = list;; at += layout::FAILURE_SIZE) {
      if (records.size() >= MAX_LIST) module_.image().fail("a failure list at " + hex32(list) + " has no end");
      const Record f = read_record(module_, at, layout::FAILURE_SIZE);
      records.push_back({f.u32(0), f.u32(4), f.u32(8)});
      if (records.back().key == 0) break;
    }
    element->failures = records.data();
  }
  element_at_[address] = element;
  guest_of_[element].address = address;
  element->next_elements = copy_element_list(r.u32(40), depth + 1);
  return element;
}

MouseArea* EmulatedCode::copy_mouse_areas(std::uint32_t address) {
  if (address == 0) return nullptr;
  std::vector<MouseArea>& areas = mouse_lists_.emplace_back();
  areas.reserve(64);
  std::vector<std::uint32_t> addresses;
  for (std::uint32_t at = address;; at += layout::AREA_SIZE) {
    if (areas.size() >= MAX_LIST)
      module_.image().fail("the mouse-area list at " + hex32(address) + " has no end entry");
    const Record r = read_record(module_, at, layout::AREA_SIZE);
    MouseArea area;
    area.kind = static_cast<MouseAreaKind>(r.u32(0));
    area.box = {r.i32(4), r.i32(8), r.i32(12), r.i32(16)};
    area.cursor = r.i32(20);
    area.help_id = r.u32(24);
    area.trigger_flags = r.u32(28);
    area.event_id = r.u32(32);
    area.handler = stand_in_if(r.u32(layout::AREA_HANDLER), &handler_stand_in);
    area.extra = r.u32(40);
    areas.push_back(area);
    addresses.push_back(at);
    if (area.kind == AREA_END_LIST) break;
  }
  for (std::size_t i = 0; i < areas.size(); ++i) area_address_[&areas[i]] = addresses[i];
  return areas.data();
}

std::uint32_t EmulatedCode::guest_address(const Element* element) const {
  auto it = guest_of_.find(element);
  if (it == guest_of_.end()) throw HostError("an element that is not one of the emulated module's");
  return it->second.address;
}

void EmulatedCode::refresh() {
  if (span_.empty()) return;
  module_.read(span_begin_, span_.data(), span_.size());
  // The fields a module may change lie in the same order in the copy as in
  // the 32-bit record, so each run of them is one copy.
  static_assert(offsetof(Element, position) == offsetof(Element, bitmap_id) + 4 &&
                offsetof(Element, previous_position) == offsetof(Element, bitmap_id) + 12 &&
                offsetof(Element, offset) == offsetof(Element, bitmap_id) + 20 && sizeof(PixPoint) == 8);
  static_assert(offsetof(Element, image_flags_2) == offsetof(Element, image_flags) + 4 &&
                offsetof(Element, reserved) == offsetof(Element, image_flags) + 8);
  static_assert(offsetof(SourceVar, previous_value) == offsetof(SourceVar, value) + 8);
  for (const RefreshEntry& entry : refresh_entries_) {
    const std::uint8_t* at = span_.data() + entry.offset;
    auto* element = reinterpret_cast<unsigned char*>(entry.element);
    std::memcpy(element + offsetof(Element, bitmap_id), at + 4, 28);     // bitmap, positions, offset
    std::memcpy(element + offsetof(Element, image_flags), at + 48, 12);  // both flags, reserved
    for (std::size_t i = 0; i < entry.slots.count; ++i) {
      const auto [offset, slot] = entry.slots.at[i];
      std::memcpy(reinterpret_cast<unsigned char*>(slot) + offsetof(SourceVar, value), at + offset + layout::SLOT_VALUE,
                  16);  // value, previous value
    }
  }
}

void EmulatedCode::restore_state(const GuestState& state) {
  module_.restore_state(state);
  // A text buffer past the kept heap's end is no longer allocated: the next
  // callback allocates it again.
  for (auto& [element, guest] : guest_of_) {
    if (guest.text >= state.heap_end()) {
      guest.text = 0;
      guest.text_size = 0;
    }
  }
  refresh();
}

GuestResult EmulatedCode::call(std::uint32_t function, std::initializer_list<std::uint32_t> arguments) {
  const GuestResult result = module_.call(function, arguments);
  refresh();
  return result;
}

void EmulatedCode::module_init() {
  if (const std::uint32_t f = module_.u32(linkage_address_ + 4); f != 0) call(f, {});
}

void EmulatedCode::module_deinit() {
  if (const std::uint32_t f = module_.u32(linkage_address_ + 8); f != 0) call(f, {});
}

double EmulatedCode::element_callback(Element* element, bool y, std::span<char> text) {
  GuestElement& guest = guest_of_.at(element);
  for (auto [offset, slot] : slots_of(element)) {
    const double values[2] = {slot->value, slot->previous_value};
    module_.write(guest.address + offset + layout::SLOT_VALUE, values, sizeof values);
  }
  std::uint32_t callback_at = 0;
  switch (element->kind) {
    case NEEDLE:
      callback_at = layout::NEEDLE_CALLBACK;
      break;
    case STRING:
      callback_at = layout::STRING_CALLBACK;
      break;
    case ICON:
      callback_at = layout::ICON_CALLBACK;
      break;
    case MOVING_IMAGE:
      callback_at = y ? layout::MOVING_Y_CALLBACK : layout::MOVING_X_CALLBACK;
      break;
    default:
      return 0.0;
  }
  const std::uint32_t function = module_.u32(guest.address + callback_at);
  if (function == 0) return 0.0;
  const bool string = element->kind == STRING;
  if (string) {
    if (text.size() > MAX_TEXT + 64) throw HostError("a text buffer of " + std::to_string(text.size()) + " bytes");
    if (guest.text == 0 || guest.text_size < text.size()) {
      guest.text = module_.allocate(static_cast<std::uint32_t>(text.size()));
      guest.text_size = static_cast<std::uint32_t>(text.size());
    }
    module_.write(guest.text, text.data(), text.size());
    module_.put_u32(guest.address + layout::STRING_TEXT, guest.text);
  }
  const GuestResult result = call(function, {guest.address});
  if (string) module_.read(guest.text, text.data(), text.size());
  return result.st0;
}

void EmulatedCode::gauge_callback(GaugeHeader* gauge, std::int32_t service, std::uint32_t extra) {
  const std::uint32_t address = gauge_address_.at(gauge);
  if (const std::uint32_t f = module_.u32(address + layout::GAUGE_CALLBACK); f != 0) {
    call(f, {address, static_cast<std::uint32_t>(service), extra});
  }
}

std::int32_t EmulatedCode::routine(GaugeHeader* gauge, Routine which, std::uint32_t argument) {
  const auto index = static_cast<std::uint32_t>(which);
  const std::uint32_t f = module_.u32(gauge_address_.at(gauge) + layout::GAUGE_ROUTINES + 4 * index);
  if (f == 0) return 0;
  const bool takes_argument = which == Routine::INSTALL || which == Routine::GENERATE;
  return static_cast<std::int32_t>((takes_argument ? call(f, {argument}) : call(f, {})).eax);
}

std::int32_t EmulatedCode::mouse_handler(MouseArea* area, PixPoint point, std::uint32_t flags) {
  const std::uint32_t f = module_.u32(area_address_.at(area) + layout::AREA_HANDLER);
  if (f == 0) return 0;
  const std::int32_t words[2] = {point.x, point.y};
  module_.write(point_, words, sizeof words);
  return static_cast<std::int32_t>(call(f, {point_, flags}).eax);
}

double EmulatedCode::lookup_var(std::uint32_t token) {
  panel_.note_lookup(token);
  return panel_.var(token);
}

void EmulatedCode::trigger_key_event(std::uint32_t event_id, std::int32_t value) {
  panel_.record_key_event(event_id, value);
}

std::int32_t EmulatedCode::element_list(unsigned entry, std::uint32_t root, std::uint32_t argument) {
  static constexpr ElementListService services[] = {ElementListService::QUERY,      ElementListService::INSTALL,
                                                    ElementListService::INITIALIZE, ElementListService::UPDATE,
                                                    ElementListService::GENERATE,   ElementListService::PLOT,
                                                    ElementListService::KILL,       ElementListService::KILL};
  const ElementListService service = entry == 31 ? ElementListService::KILL : services[entry - 24];
  Element* copy = nullptr;
  if (auto it = element_at_.find(root); it != element_at_.end()) copy = it->second;
  return panel_.record_element_list_call(service, copy, argument);
}

}  // namespace panelhost
