/*
 * Loads a .gau module and serves it to the runtime by emulating it. The constructor reads the
 * Linkage export, then each gauge header and, recursively, its element trees, calibration tables,
 * failure lists and mouse areas. These 32-bit guest records become native copies whose function
 * fields hold aborting placeholders. Every guest call goes through call(), which afterwards
 * refreshes each copied element from one view over the guest memory holding all element records.
 * element_callback and mouse_handler first write the host's values into guest memory. The maps
 * from copies to guest addresses let every later call read the module's live function addresses
 * instead of the placeholders.
 */
#include "emu/emulated_code.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstring>

#include "emu/gau_loader.h"
#include "panel_services.h"
#include "runtime/panel.h"

namespace panelhost {

namespace {

// The records' 32-bit layout (gauge.h) by name: LinkageAt, ElementAt, ...
using namespace layout32;

// Each element kind's record size, by kind number.
constexpr std::uint32_t ELEMENT_SIZE[] = {StaticImageAt::size, NeedleAt::size,     StringAt::size, 0,
                                          IconAt::size,        MovingImageAt::size};

// Bounds on what a module's records may hold.
constexpr std::size_t MAX_LIST = 4096;
// copy_element_list fails once a next_elements chain goes deeper than this, so a long or looping
// guest tree cannot recurse without bound.
constexpr int MAX_DEPTH = 256;
// Upper bound passed to c_string for every name, parameter and usage string copied from the
// module.
constexpr std::size_t MAX_NAME = 256;
// element_callback throws for a text buffer larger than MAX_TEXT + 64, that is 4160 bytes.
constexpr std::uint32_t MAX_TEXT = 4096;

// The function-pointer fields of copied records say only that the module has
// a function there; the runtime calls through ModuleCode, never through them.
[[noreturn]] void called_directly() {
  // Reaching here means native code jumped through a copied function field that was never meant to
  // run.
  std::fputs("panelhost: a function of an emulated module was called as native code; stopping\n", stderr);
  std::abort();
}
// Each placeholder has the exact signature of the field it fills, so a typed non-null pointer can
// be stored there.
double PANEL_CALL needle_stand_in(NeedleElement*) { called_directly(); }
double PANEL_CALL string_stand_in(StringElement*) { called_directly(); }
double PANEL_CALL icon_stand_in(IconElement*) { called_directly(); }
double PANEL_CALL moving_stand_in(MovingImageElement*) { called_directly(); }
std::int32_t PANEL_CALL handler_stand_in(PixPoint*, std::uint32_t) { called_directly(); }
void PANEL_CALL gauge_callback_stand_in(GaugeHeader*, std::int32_t, std::uint32_t) { called_directly(); }
void PANEL_CALL module_routine_stand_in() { called_directly(); }
std::int32_t PANEL_CALL routine_stand_in() { called_directly(); }
std::int32_t PANEL_CALL routine_1_stand_in(std::uint32_t) { called_directly(); }

// A copied function field is null exactly when the guest field is 0, and otherwise holds the
// placeholder.
template <typename Function>
Function stand_in_if(std::uint32_t guest, Function stand_in) {
  return guest != 0 ? stand_in : nullptr;
}

// Reads fields from a record's bytes.
struct Record {
  std::vector<std::uint8_t> bytes;
  // Bounds-checking the last byte makes a read past the record throw std::out_of_range before any
  // copy; e.g. u32(6) on an 8-byte record checks index 9 and throws.
  std::uint32_t u32(std::uint32_t at) const {
    std::uint32_t v;
    std::memcpy(&v, &bytes.at(at + 3) - 3, 4);
    return v;
  }
  std::int32_t i32(std::uint32_t at) const { return static_cast<std::int32_t>(u32(at)); }
  // Same check as u32, over the eight bytes of a double.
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

// One guest read of `size` bytes; the fields are then decoded from this local buffer.
Record read_record(const EmulatedModule& module, std::uint32_t address, std::uint32_t size) {
  Record record;
  record.bytes.resize(size);
  module.read(address, record.bytes.data(), size);
  return record;
}

// `at` is where the slot starts in its record; SourceVarAt gives offsets within the slot.
SourceVar slot_from(const Record& r, std::uint32_t at) {
  SourceVar slot;
  slot.token = r.u32(at + SourceVarAt::token);
  slot.value_type = r.u32(at + SourceVarAt::value_type);
  slot.value = r.f64(at + SourceVarAt::value);
  slot.previous_value = r.f64(at + SourceVarAt::previous_value);
  return slot;
}

using Slots = ElementSlots;

// Pairs each source-variable slot's offset in the guest record with the copy's slot: one for
// needles and icons, three for strings, two for moving images, none for other kinds.
Slots slots_of(Element* element) {
  switch (element->kind) {
    case NEEDLE:
      return {{{{NeedleAt::source_var, &element_as<NeedleElement>(element)->source_var}}}, 1};
    case ICON:
      return {{{{IconAt::source_var, &element_as<IconElement>(element)->source_var}}}, 1};
    case STRING: {
      auto* string = element_as<StringElement>(element);
      constexpr std::uint32_t at = StringAt::source_vars, size = SourceVarAt::size;
      return {{{{at, &string->source_vars[0]},
                {at + size, &string->source_vars[1]},
                {at + 2 * size, &string->source_vars[2]}}},
              3};
    }
    case MOVING_IMAGE: {
      auto* moving = element_as<MovingImageElement>(element);
      return {{{{MovingImageAt::x_source_var, &moving->x_source_var},
                {MovingImageAt::y_source_var, &moving->y_source_var}}},
              2};
    }
    default:
      return {};
  }
}

}  // namespace

// module_ gets *this as its GuestServices, so module code can call lookup_var, trigger_key_event
// and element_list during any call.
EmulatedCode::EmulatedCode(const std::filesystem::path& path, Panel& panel) : panel_(panel), module_(path, *this) {
  linkage_address_ = module_.export_address("Linkage");
  const Record r = read_record(module_, linkage_address_, LinkageAt::size);
  linkage_.module_id = r.u32(LinkageAt::module_id);
  linkage_.module_init = stand_in_if(r.u32(LinkageAt::module_init), &module_routine_stand_in);
  linkage_.module_deinit = stand_in_if(r.u32(LinkageAt::module_deinit), &module_routine_stand_in);
  linkage_.flags = r.u32(LinkageAt::flags);
  linkage_.priority = r.u32(LinkageAt::priority);
  linkage_.version = r.u32(LinkageAt::version);
  // The gauge pointer array ends at its first 0 entry, reading at most MAX_MODULE_GAUGES + 1
  // entries.
  for (std::size_t i = 0; i < MAX_MODULE_GAUGES + 1; ++i) {
    const std::uint32_t gauge = r.u32(LinkageAt::gauges + 4 * static_cast<std::uint32_t>(i));
    if (gauge == 0) break;
    linkage_.gauges[i] = copy_gauge(gauge);
  }
  // Eight guest bytes, one PixPoint, reused by every mouse_handler call.
  point_ = module_.allocate(8);
  // This must follow the gauge copies, which fill element_at_; the map is ordered by address, so
  // begin() is the lowest record.
  span_begin_ = element_at_.empty() ? 0 : element_at_.begin()->first;
  for (const auto& [address, element] : element_at_) {
    span_end_ = std::max(span_end_, address + ELEMENT_SIZE[element->kind]);
  }
  // The span may cover at most 1 << 22 bytes (4 MiB); records at 0x10000000 and 0x10500000 would
  // span 5 MiB and fail.
  if (span_end_ - span_begin_ > (1u << 22)) module_.image().fail("its element records are spread too far apart");
  // With no elements the span stays empty and refresh returns at once.
  if (span_end_ > span_begin_) span_ = module_.view(span_begin_, span_end_ - span_begin_);
  for (const auto& [address, element] : element_at_) {
    // Offsets are relative to span_begin_, so refresh reads each record at span_ + offset.
    refresh_entries_.push_back({address - span_begin_, element, slots_of(element)});
  }
}

EmulatedCode::~EmulatedCode() = default;

// strings_text_ is a deque, so adding strings never moves earlier ones and the returned c_str
// pointers stay valid.
const char* EmulatedCode::copy_string(std::uint32_t address) {
  if (address == 0) return nullptr;
  return strings_text_.emplace_back(module_.c_string(address, MAX_NAME)).c_str();
}

// gauges_ is a deque, so &g stays stable for gauge_address_, which routine and gauge_callback use
// to find the guest header.
GaugeHeader* EmulatedCode::copy_gauge(std::uint32_t address) {
  const Record r = read_record(module_, address, GaugeHeaderAt::size);
  GaugeHeader& g = gauges_.emplace_back();
  gauge_address_[&g] = address;
  g.version = r.u32(GaugeHeaderAt::version);
  g.name = copy_string(r.u32(GaugeHeaderAt::name));
  g.query = stand_in_if(r.u32(GaugeHeaderAt::query), &routine_stand_in);
  g.install = stand_in_if(r.u32(GaugeHeaderAt::install), &routine_1_stand_in);
  g.initialize = stand_in_if(r.u32(GaugeHeaderAt::initialize), &routine_stand_in);
  g.update = stand_in_if(r.u32(GaugeHeaderAt::update), &routine_stand_in);
  g.generate = stand_in_if(r.u32(GaugeHeaderAt::generate), &routine_1_stand_in);
  g.draw = stand_in_if(r.u32(GaugeHeaderAt::draw), &routine_stand_in);
  g.kill = stand_in_if(r.u32(GaugeHeaderAt::kill), &routine_stand_in);
  g.size_mm = r.u32(GaugeHeaderAt::size_mm);
  g.size_y_mm = r.u32(GaugeHeaderAt::size_y_mm);
  g.x_adjust = r.f32(GaugeHeaderAt::x_adjust);
  g.y_adjust = r.f32(GaugeHeaderAt::y_adjust);
  g.placement = r.point(GaugeHeaderAt::placement);
  g.gauge_callback = stand_in_if(r.u32(GaugeHeaderAt::gauge_callback), &gauge_callback_stand_in);
  g.user_data = r.u32(GaugeHeaderAt::user_data);
  g.parameters = copy_string(r.u32(GaugeHeaderAt::parameters));
  g.usage = copy_string(r.u32(GaugeHeaderAt::usage));
  g.host_reserved_4 = r.i32(GaugeHeaderAt::host_reserved_4);
  g.flags = r.u32(GaugeHeaderAt::flags);
  g.key_id = r.u32(GaugeHeaderAt::key_id);
  g.elements = copy_element_list(r.u32(GaugeHeaderAt::elements), 0);
  g.mouse_areas = copy_mouse_areas(r.u32(GaugeHeaderAt::mouse_areas));
  // Elements point back at their gauge.
  for (auto& [element_address, element] : element_at_) {
    // Reads the gauge field from live guest memory; an element already claimed by an earlier gauge
    // keeps that gauge.
    if (element->gauge == nullptr && module_.u32(element_address + ElementAt::gauge) == address) element->gauge = &g;
  }
  return &g;
}

// The guest list is an array of 32-bit element addresses ending in 0; the copy ends in nullptr the
// same way.
Element** EmulatedCode::copy_element_list(std::uint32_t address, int depth) {
  if (address == 0) return nullptr;
  if (depth > MAX_DEPTH) module_.image().fail("its element trees are nested too deep");
  std::vector<std::uint32_t> entries;
  // All entries are gathered before any element is copied, so a list with no terminator fails
  // before recursion starts.
  for (std::uint32_t at = address;; at += 4) {
    const std::uint32_t entry = module_.u32(at);
    if (entry == 0) break;
    if (entries.size() >= MAX_LIST) module_.image().fail("an element list at " + hex32(address) + " has no end");
    entries.push_back(entry);
  }
  std::vector<Element*> list;
  for (std::uint32_t entry : entries) list.push_back(copy_element(entry, depth));
  list.push_back(nullptr);
  // Moving the vector into the deque keeps its buffer, so the returned data() pointer stays valid.
  return element_lists_.emplace_back(std::move(list)).data();
}

Element* EmulatedCode::copy_element(std::uint32_t address, int depth) {
  // An element reachable from several lists or gauges is copied once and shared.
  if (auto it = element_at_.find(address); it != element_at_.end()) return it->second;
  const std::uint32_t kind = module_.u32(address + ElementAt::kind);
  // Kind 3 has record size 0 in ELEMENT_SIZE, so it is rejected like any number past the table.
  if (kind >= std::size(ELEMENT_SIZE) || ELEMENT_SIZE[kind] == 0) {
    module_.image().fail("the element at " + hex32(address) + " has unknown kind " + std::to_string(kind));
  }
  const Record r = read_record(module_, address, ELEMENT_SIZE[kind]);
  Element* element = nullptr;
  switch (kind) {
    case STATIC_IMAGE:
      element = &statics_.emplace_back().header;
      break;
    case NEEDLE: {
      NeedleElement& n = needles_.emplace_back();
      n.source_var = slot_from(r, NeedleAt::source_var);
      const std::uint32_t count = r.u32(NeedleAt::calibration_count);
      // Bounding the count also bounds the single table read below to MAX_LIST points.
      if (count > MAX_LIST)
        module_.image().fail("a needle at " + hex32(address) + " has " + std::to_string(count) + " calibration points");
      n.calibration_count = count;
      if (const std::uint32_t table = r.u32(NeedleAt::calibration); table != 0) {
        // Without a table pointer the count is still copied but calibration stays unset.
        std::vector<NonlinearityPoint>& points = calibrations_.emplace_back(count);
        const Record t = read_record(module_, table, count * PointAt::size);
        for (std::uint32_t i = 0; i < count; ++i) {
          points[i].point = t.point(i * PointAt::size + PointAt::point);
          points[i].value = t.f64(i * PointAt::size + PointAt::value);
          points[i].degrees = t.f64(i * PointAt::size + PointAt::degrees);
        }
        n.calibration = points.data();
      }
      n.max_degrees_per_update = r.i32(NeedleAt::max_degrees_per_update);
      n.update_callback = stand_in_if(r.u32(NeedleAt::update_callback), &needle_stand_in);
      element = &n.header;
      break;
    }
    case STRING: {
      StringElement& s = strings_.emplace_back();
      for (std::uint32_t i = 0; i < 3; ++i) {
        s.source_vars[i] = slot_from(r, StringAt::source_vars + i * SourceVarAt::size);
        s.saved_values[i] = r.f64(StringAt::saved_values + i * 8);
      }
      s.box = r.point(StringAt::box);
      s.foreground = r.u32(StringAt::foreground);
      s.background = r.u32(StringAt::background);
      s.highlight = r.u32(StringAt::highlight);
      // The final byte is forced to 0 so a name filling the whole field still ends.
      std::memcpy(s.font_name, &r.bytes[StringAt::font_name], FONT_NAME_CHARS);
      s.font_name[FONT_NAME_CHARS - 1] = '\0';
      s.font_weight = r.i32(StringAt::font_weight);
      s.char_set = r.u32(StringAt::char_set);
      s.draw_text_flags = r.u32(StringAt::draw_text_flags);
      s.max_chars = r.u32(StringAt::max_chars);
      s.update_callback = stand_in_if(r.u32(StringAt::update_callback), &string_stand_in);
      element = &s.header;
      break;
    }
    case ICON: {
      IconElement& i = icons_.emplace_back();
      i.source_var = slot_from(r, IconAt::source_var);
      i.icon_mode = r.u32(IconAt::icon_mode);
      i.icon_scale = r.f64(IconAt::icon_scale);
      i.icon_offset = r.i32(IconAt::icon_offset);
      i.image_count = r.u32(IconAt::image_count);
      i.update_callback = stand_in_if(r.u32(IconAt::update_callback), &icon_stand_in);
      element = &i.header;
      break;
    }
    case MOVING_IMAGE: {
      MovingImageElement& m = moving_images_.emplace_back();
      m.x_source_var = slot_from(r, MovingImageAt::x_source_var);
      m.x_min = r.f64(MovingImageAt::x_min);
      m.x_max = r.f64(MovingImageAt::x_max);
      m.y_source_var = slot_from(r, MovingImageAt::y_source_var);
      m.y_min = r.f64(MovingImageAt::y_min);
      m.y_max = r.f64(MovingImageAt::y_max);
      m.x_callback = stand_in_if(r.u32(MovingImageAt::x_callback), &moving_stand_in);
      m.y_callback = stand_in_if(r.u32(MovingImageAt::y_callback), &moving_stand_in);
      element = &m.header;
      break;
    }
  }
  // The kind-specific switch returned the header embedded in its record; the common fields are
  // filled here.
  element->kind = static_cast<ElementKind>(kind);
  element->bitmap_id = r.u32(ElementAt::bitmap_id);
  element->position = r.point(ElementAt::position);
  element->previous_position = r.point(ElementAt::previous_position);
  element->offset = r.point(ElementAt::offset);
  element->image_flags = r.u32(ElementAt::image_flags);
  element->image_flags_2 = r.u32(ElementAt::image_flags_2);
  element->reserved = r.u32(ElementAt::reserved);
  // Failure records are read until one with key 0; that terminator is kept in the copy.
  if (const std::uint32_t list = r.u32(ElementAt::failures); list != 0) {
    std::vector<FailureRecord>& records = failures_.emplace_back();
    for (std::uint32_t at = list;; at += FailureAt::size) {
      if (records.size() >= MAX_LIST) module_.image().fail("a failure list at " + hex32(list) + " has no end");
      const Record f = read_record(module_, at, FailureAt::size);
      records.push_back({f.u32(FailureAt::key), f.u32(FailureAt::action), f.u32(FailureAt::reserved)});
      if (records.back().key == 0) break;
    }
    element->failures = records.data();
  }
  // Registering before next_elements are copied means a chain leading back to this element gets
  // the existing copy instead of recursing again.
  element_at_[address] = element;
  guest_of_[element].address = address;
  element->next_elements = copy_element_list(r.u32(ElementAt::next_elements), depth + 1);
  return element;
}

// Areas are read until one of kind AREA_END_LIST, which is kept as the last entry.
MouseArea* EmulatedCode::copy_mouse_areas(std::uint32_t address) {
  if (address == 0) return nullptr;
  std::vector<MouseArea>& areas = mouse_lists_.emplace_back();
  areas.reserve(64);
  std::vector<std::uint32_t> addresses;
  for (std::uint32_t at = address;; at += MouseAreaAt::size) {
    if (areas.size() >= MAX_LIST)
      module_.image().fail("the mouse-area list at " + hex32(address) + " has no end entry");
    const Record r = read_record(module_, at, MouseAreaAt::size);
    MouseArea area;
    area.kind = static_cast<MouseAreaKind>(r.u32(MouseAreaAt::kind));
    constexpr std::uint32_t box = MouseAreaAt::box;
    area.box = {r.i32(box), r.i32(box + 4), r.i32(box + 8), r.i32(box + 12)};
    area.cursor = r.i32(MouseAreaAt::cursor);
    area.help_id = r.u32(MouseAreaAt::help_id);
    area.trigger_flags = r.u32(MouseAreaAt::trigger_flags);
    area.event_id = r.u32(MouseAreaAt::event_id);
    area.handler = stand_in_if(r.u32(MouseAreaAt::handler), &handler_stand_in);
    area.extra = r.u32(MouseAreaAt::extra);
    areas.push_back(area);
    addresses.push_back(at);
    if (area.kind == AREA_END_LIST) break;
  }
  // Addresses are mapped only after the loop, because push_back past the 64 reserved areas may
  // move the vector's contents.
  for (std::size_t i = 0; i < areas.size(); ++i) area_address_[&areas[i]] = addresses[i];
  return areas.data();
}

// Each run copied here has the same relative offsets in the native and guest layouts, proved by
// the static_asserts, so every run is one memcpy.
void EmulatedCode::refresh() {
  if (span_ == nullptr) return;
  // The fields a module may change lie in three runs, each at the same
  // distances in the copy as in the 32-bit record, so each run is one copy.
  constexpr std::uint32_t PLACES = ElementAt::gauge - ElementAt::bitmap_id;  // bitmap, positions, offset
  constexpr std::uint32_t FLAGS = ElementAt::size - ElementAt::image_flags;  // both flags, reserved
  constexpr std::uint32_t VALUES = SourceVarAt::size - SourceVarAt::value;   // value, previous value
  // Implicitly constexpr, so it can be used inside the static_asserts.
  auto native_at = [](std::size_t field, std::size_t first) { return field - first; };
  static_assert(native_at(offsetof(Element, position), offsetof(Element, bitmap_id)) ==
                    ElementAt::position - ElementAt::bitmap_id &&
                native_at(offsetof(Element, previous_position), offsetof(Element, bitmap_id)) ==
                    ElementAt::previous_position - ElementAt::bitmap_id &&
                native_at(offsetof(Element, offset), offsetof(Element, bitmap_id)) ==
                    ElementAt::offset - ElementAt::bitmap_id &&
                native_at(offsetof(Element, offset) + sizeof(PixPoint), offsetof(Element, bitmap_id)) == PLACES);
  static_assert(native_at(offsetof(Element, image_flags_2), offsetof(Element, image_flags)) ==
                    ElementAt::image_flags_2 - ElementAt::image_flags &&
                native_at(offsetof(Element, reserved) + 4, offsetof(Element, image_flags)) == FLAGS);
  static_assert(native_at(offsetof(SourceVar, previous_value) + 8, offsetof(SourceVar, value)) == VALUES);
  for (const RefreshEntry& entry : refresh_entries_) {
    // Points at this element's guest record inside the span, read in place with no guest call.
    const std::uint8_t* at = span_ + entry.offset;
    auto* element = reinterpret_cast<unsigned char*>(entry.element);
    std::memcpy(element + offsetof(Element, bitmap_id), at + ElementAt::bitmap_id, PLACES);
    std::memcpy(element + offsetof(Element, image_flags), at + ElementAt::image_flags, FLAGS);
    // Only value and previous_value return per slot; token and value type stay as copied at load.
    for (std::size_t i = 0; i < entry.slots.count; ++i) {
      const auto [offset, slot] = entry.slots.at[i];
      std::memcpy(reinterpret_cast<unsigned char*>(slot) + offsetof(SourceVar, value), at + offset + SourceVarAt::value,
                  VALUES);
    }
  }
}

void EmulatedCode::restore_state(const GuestState& state) {
  module_.restore_state(state);
  // A text buffer past the kept heap's end is no longer allocated: the next
  // callback allocates it again.
  for (auto& [element, guest] : guest_of_) {
    // Buffers at or past the restored heap end are dropped; the zero address makes
    // element_callback allocate a new one.
    if (guest.text >= state.heap_end()) {
      guest.text = 0;
      guest.text_size = 0;
    }
  }
  // Guest memory now holds the restored records, so the copies are brought back in step.
  refresh();
}

// Every guest call, including those from routines and handlers, is followed by a refresh so the
// copies show what the module changed.
GuestResult EmulatedCode::call(std::uint32_t function, std::initializer_list<std::uint32_t> arguments) {
  const GuestResult result = module_.call(function, arguments);
  refresh();
  return result;
}

void EmulatedCode::module_init() {
  // The address is read from the live guest Linkage, because linkage_ holds only a placeholder.
  if (const std::uint32_t f = module_.u32(linkage_address_ + LinkageAt::module_init); f != 0) call(f, {});
}

void EmulatedCode::module_deinit() {
  if (const std::uint32_t f = module_.u32(linkage_address_ + LinkageAt::module_deinit); f != 0) call(f, {});
}

double EmulatedCode::element_callback(Element* element, bool y, std::span<char> text) {
  GuestElement& guest = guest_of_.at(element);
  // The host's value and previous value go to the guest record even when no callback follows.
  for (auto [offset, slot] : slots_of(element)) {
    const double values[2] = {slot->value, slot->previous_value};
    module_.write(guest.address + offset + SourceVarAt::value, values, sizeof values);
  }
  std::uint32_t callback_at = 0;
  switch (element->kind) {
    case NEEDLE:
      callback_at = NeedleAt::update_callback;
      break;
    case STRING:
      callback_at = StringAt::update_callback;
      break;
    case ICON:
      callback_at = IconAt::update_callback;
      break;
    case MOVING_IMAGE:
      // For a moving image `y` picks the y or x callback; kinds without callbacks return 0 without
      // any guest call.
      callback_at = y ? MovingImageAt::y_callback : MovingImageAt::x_callback;
      break;
    default:
      return 0.0;
  }
  const std::uint32_t function = module_.u32(guest.address + callback_at);
  if (function == 0) return 0.0;
  const bool string = element->kind == STRING;
  if (string) {
    if (text.size() > MAX_TEXT + 64) throw HostError("a text buffer of " + std::to_string(text.size()) + " bytes");
    // The guest buffer only grows: 32 bytes then 16 reuses the 32-byte buffer, while 64 allocates
    // a new 64-byte one.
    if (guest.text == 0 || guest.text_size < text.size()) {
      guest.text = module_.allocate(static_cast<std::uint32_t>(text.size()));
      guest.text_size = static_cast<std::uint32_t>(text.size());
    }
    module_.write(guest.text, text.data(), text.size());
    // The record's text field is pointed at the buffer before each call.
    module_.put_u32(guest.address + StringAt::text, guest.text);
  }
  const GuestResult result = call(function, {guest.address});
  // The whole buffer is copied back, so any text the callback wrote reaches the caller's span.
  if (string) module_.read(guest.text, text.data(), text.size());
  // The callback's double result is taken from st0, the x87 stack top.
  return result.st0;
}

void EmulatedCode::gauge_callback(GaugeHeader* gauge, std::int32_t service, std::uint32_t extra) {
  const std::uint32_t address = gauge_address_.at(gauge);
  if (const std::uint32_t f = module_.u32(address + GaugeHeaderAt::gauge_callback); f != 0) {
    // Called with the guest header's address in place of the native GaugeHeader pointer.
    call(f, {address, static_cast<std::uint32_t>(service), extra});
  }
}

std::int32_t EmulatedCode::routine(GaugeHeader* gauge, Routine which, std::uint32_t argument) {
  const auto index = static_cast<std::uint32_t>(which);
  // The routine fields are consecutive 4-byte addresses starting at query, so the Routine value is
  // taken as a field index after query.
  const std::uint32_t f = module_.u32(gauge_address_.at(gauge) + GaugeHeaderAt::query + 4 * index);
  if (f == 0) return 0;
  // Only install and generate take an argument, matching the placeholder signatures in copy_gauge.
  const bool takes_argument = which == Routine::INSTALL || which == Routine::GENERATE;
  return static_cast<std::int32_t>((takes_argument ? call(f, {argument}) : call(f, {})).eax);
}

std::int32_t EmulatedCode::mouse_handler(MouseArea* area, PixPoint point, std::uint32_t flags) {
  const std::uint32_t f = module_.u32(area_address_.at(area) + MouseAreaAt::handler);
  if (f == 0) return 0;
  const std::int32_t words[2] = {point.x, point.y};
  // The handler gets the guest address of this point rather than the host's PixPoint.
  module_.write(point_, words, sizeof words);
  return static_cast<std::int32_t>(call(f, {point_, flags}).eax);
}

// Guest requests are answered by ModuleServices against the owning panel.
double EmulatedCode::lookup_var(std::uint32_t token) { return ModuleServices::lookup_var(panel_, token); }

void EmulatedCode::trigger_key_event(std::uint32_t event_id, std::int32_t value) {
  ModuleServices::trigger_key_event(panel_, event_id, value);
}

std::int32_t EmulatedCode::element_list(unsigned entry, std::uint32_t root, std::uint32_t argument) {
  ElementListService service = ElementListService::QUERY;
  // Any entry number not listed here is passed on as QUERY.
  switch (entry) {
    case SERVICE_ELEMENT_LIST_INSTALL:
      service = ElementListService::INSTALL;
      break;
    case SERVICE_ELEMENT_LIST_INITIALIZE:
      service = ElementListService::INITIALIZE;
      break;
    case SERVICE_ELEMENT_LIST_UPDATE:
      service = ElementListService::UPDATE;
      break;
    case SERVICE_ELEMENT_LIST_GENERATE:
      service = ElementListService::GENERATE;
      break;
    case SERVICE_ELEMENT_LIST_PLOT:
      service = ElementListService::PLOT;
      break;
    case SERVICE_ELEMENT_LIST_KILL:
      service = ElementListService::KILL;
      break;
    default:
      break;
  }
  Element* copy = nullptr;
  // A root that is not a copied element's guest address passes on a null element.
  if (auto it = element_at_.find(root); it != element_at_.end()) copy = it->second;
  return ModuleServices::element_list(panel_, service, copy, argument);
}

void register_gau_loader(Panel& panel) {
  // Each path ending in .gau is loaded as an EmulatedCode owned by the returned pointer.
  panel.add_loader(".gau", [](const std::string& path, Panel& owner) -> std::unique_ptr<ModuleCode> {
    return std::make_unique<EmulatedCode>(path, owner);
  });
}

}  // namespace panelhost
