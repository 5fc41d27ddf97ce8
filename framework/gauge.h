// The gauge definition model: the records in which every gauge of both modules
// is declared and which the panel system reads in place.
//
// Every record below is laid out field by field as the panel system reads it on
// 32-bit Windows: every field is a 32-bit word unless it is a 64-bit real, and
// 64-bit reals sit on 8-byte boundaries. The host's own working fields (always
// zero in a declaration) are kept where the panel system's version-700 and
// version-800 headers place them; where our knowledge of that layout ran out we
// chose as follows, and the static asserts at the end pin every choice:
//  * per-kind element records keep the declared fields in one run after the
//    common header and put the host's working storage in a trailing block;
//  * a string element's three saved slot values sit between its slots and its
//    text pointer;
//  * the gauge header carries both size words, the adjust factors, placement
//    and private words between the size and the mouse list, and the fields
//    that version 800 added after the gauge callback, so one record serves
//    both header versions.
// Every field defaults to zero, so a declaration names only the fields it sets.
// Natively (64-bit Linux) the same records use the platform's own pointer size;
// only the field order carries over there.
#pragma once

#include <cstddef>
#include <cstdint>

// Every call between the panel system and a module uses this convention.
#if defined(_WIN32) && !defined(_WIN64)
#define PANEL_CALL __stdcall
#else
#define PANEL_CALL
#endif

// What a module exports by name.
#if defined(_WIN32)
#define PANEL_EXPORT __declspec(dllexport)
#else
#define PANEL_EXPORT __attribute__((visibility("default")))
#endif

struct GaugeHeader;
struct Element;
struct NeedleElement;
struct StringElement;
struct IconElement;
struct MovingImageElement;

// ---------------------------------------------------------------------------
// Flags and constants

// Element kinds, in the panel system's numbering.
enum ElementKind : std::uint32_t {
  STATIC_IMAGE = 0,
  NEEDLE = 1,
  STRING = 2,
  ICON = 4,
  MOVING_IMAGE = 5,
};

// image_flags bits.
inline constexpr std::uint32_t FLAG_DRAW_OPAQUE = 0x1;    // host drawing option
inline constexpr std::uint32_t FLAG_DRAW_CHANGING = 0x2;  // host drawing option
inline constexpr std::uint32_t FLAG_LIT = 0x4;            // self-illuminated image
inline constexpr std::uint32_t FLAG_HIDDEN = 0x40000000;  // not drawn

// Mouse trigger flags.
inline constexpr std::uint32_t TRIGGER_CLICK = 0x20000000;
inline constexpr std::uint32_t TRIGGER_REPEAT = 0x00200000;
inline constexpr std::uint32_t TRIGGER_DRAG = 0x00800000;

// Mouse-area list entry kinds.
enum MouseAreaKind : std::uint32_t {
  AREA_END_LIST = 0,
  AREA_PARENT = 1,
  AREA_CHILD = 2,
  AREA_END_PARENT = 3,
};

// Resource id of a STRING element, which has no bitmap.
inline constexpr std::uint32_t NO_BITMAP = 0xFFFFFFFF;

// The gauge-callback service code of the host's per-update pass.
inline constexpr std::int32_t SERVICE_PANEL_UPDATE = 6;

// Import id of the host's service table in ImportTable.
inline constexpr std::uint32_t IMPORT_PANEL_SERVICES = 0x0F;

// ---------------------------------------------------------------------------
// Small records

struct PixPoint {
  std::int32_t x{};
  std::int32_t y{};
};

struct PixBox {
  std::int32_t x{};
  std::int32_t y{};
  std::int32_t width{};
  std::int32_t height{};
};

// A host variable slot: the host fills value (and previous value) from the
// token before it calls the element's callback; lookup_var fills it on demand.
struct SourceVar {
  std::uint32_t token{};
  void* host_pointer{};
  std::uint32_t value_type{};
  double value{};
  double previous_value{};
};

// One calibration point of a needle: the gauge pixel the needle points at for
// this value. degrees is the host's working angle.
struct NonlinearityPoint {
  PixPoint point{};
  double value{};
  double degrees{};
};

// A failure-list entry; a list ends with a key-0 record.
struct FailureRecord {
  std::uint32_t key{};
  std::uint32_t action{};
  std::uint32_t reserved{};
};

// ---------------------------------------------------------------------------
// Calls from the host into a module

using NeedleCallback = double(PANEL_CALL*)(NeedleElement* element);
using StringCallback = double(PANEL_CALL*)(StringElement* element);
using IconCallback = double(PANEL_CALL*)(IconElement* element);
using MovingImageCallback = double(PANEL_CALL*)(MovingImageElement* element);
// Point relative to the mouse area, and the host's mouse-event flags.
using MouseHandler = std::int32_t(PANEL_CALL*)(PixPoint* point, std::uint32_t mouse_flags);
using GaugeCallback = void(PANEL_CALL*)(GaugeHeader* gauge, std::int32_t service, std::uint32_t extra);
using ModuleRoutine = void(PANEL_CALL*)();

using QueryRoutine = std::int32_t(PANEL_CALL*)();
using InstallRoutine = std::int32_t(PANEL_CALL*)(std::uint32_t h);
using InitializeRoutine = std::int32_t(PANEL_CALL*)();
using UpdateRoutine = std::int32_t(PANEL_CALL*)();
using GenerateRoutine = std::int32_t(PANEL_CALL*)(std::uint32_t p);
using DrawRoutine = std::int32_t(PANEL_CALL*)();
using KillRoutine = std::int32_t(PANEL_CALL*)();

// ---------------------------------------------------------------------------
// Elements

// The header every element record begins with.
struct Element {
  ElementKind kind{};
  std::uint32_t bitmap_id{};
  PixPoint position{};
  PixPoint previous_position{};  // host working
  PixPoint offset{};             // pixel of the bitmap placed at position
  GaugeHeader* gauge{};
  Element* previous_element{};  // host working
  Element** next_elements{};    // null-terminated, or null
  FailureRecord* failures{};    // key-0 terminated, or null
  std::uint32_t image_flags{};
  std::uint32_t image_flags_2{};
  std::uint32_t reserved{};
};

// Host working storage after the declared fields of each element kind.
struct ElementWork {
  double values[4]{};
  void* pointers[4]{};
};

struct StaticImageElement {
  Element header{};
  ElementWork work{};
};

struct NeedleElement {
  Element header{};
  SourceVar source_var{};
  NonlinearityPoint* calibration{};
  std::uint32_t calibration_count{};
  std::int32_t max_degrees_per_update{};
  NeedleCallback update_callback{};
  ElementWork work{};
};

inline constexpr std::size_t FONT_NAME_CHARS = 32;

struct StringElement {
  Element header{};
  SourceVar source_vars[3]{};
  double saved_values[3]{};    // host working
  char* text{};                // buffer of max_chars + 1, provided by the host
  PixPoint box{};              // width, height
  std::uint32_t foreground{};  // Windows colour words, red in the low byte
  std::uint32_t background{};
  std::uint32_t highlight{};
  char font_name[FONT_NAME_CHARS]{};
  std::int32_t font_weight{};
  std::uint32_t char_set{};
  std::uint32_t draw_text_flags{};
  std::uint32_t max_chars{};
  StringCallback update_callback{};
  ElementWork work{};
};

struct IconElement {
  Element header{};
  SourceVar source_var{};
  std::uint32_t icon_mode{};
  double icon_scale{};         // 64-bit icon parameter
  std::int32_t icon_offset{};  // signed icon parameter
  std::uint32_t image_count{};
  IconCallback update_callback{};
  ElementWork work{};
};

struct MovingImageElement {
  Element header{};
  SourceVar x_source_var{};
  double x_min{};
  double x_max{};
  SourceVar y_source_var{};
  double y_min{};  // value drawn at the top of the travel
  double y_max{};  // value drawn at the bottom
  MovingImageCallback x_callback{};
  MovingImageCallback y_callback{};
  ElementWork work{};
};

// ---------------------------------------------------------------------------
// Mouse areas

struct MouseArea {
  MouseAreaKind kind{};
  PixBox box{};  // parent: relative to the gauge (all zero = whole gauge); child: to its parent
  std::int32_t cursor{};
  std::uint32_t help_id{};
  std::uint32_t trigger_flags{};
  std::uint32_t event_id{};
  MouseHandler handler{};
  std::uint32_t extra{};
};

// ---------------------------------------------------------------------------
// Gauges and the module

struct GaugeHeader {
  std::uint32_t version{};
  const char* name{};
  Element** elements{};  // null-terminated list of roots
  QueryRoutine query{};
  InstallRoutine install{};
  InitializeRoutine initialize{};
  UpdateRoutine update{};
  GenerateRoutine generate{};
  DrawRoutine draw{};
  KillRoutine kill{};
  void* reserved{};
  std::uint32_t size_mm{};
  // host working
  std::uint32_t size_y_mm{};
  float x_adjust{};
  float y_adjust{};
  void* host_reserved_1{};
  void* host_reserved_2{};
  PixPoint placement{};
  void* host_reserved_3{};
  // declared
  MouseArea* mouse_areas{};
  GaugeCallback gauge_callback{};
  // host working (the last three arrived with version 800)
  std::uint32_t user_data{};
  const char* parameters{};
  const char* usage{};
  std::int32_t host_reserved_4{};
  void* host_reserved_5{};
  std::uint32_t flags{};
  std::uint32_t key_id{};
  void* host_reserved_6{};
};

// Room for the gauges of one module; the list ends at the first null entry.
inline constexpr std::size_t MAX_MODULE_GAUGES = 15;

struct ModuleLinkage {
  std::uint32_t module_id{};
  ModuleRoutine module_init{};
  ModuleRoutine module_deinit{};
  std::uint32_t flags{};
  std::uint32_t priority{};
  std::uint32_t version{};
  GaugeHeader* gauges[MAX_MODULE_GAUGES + 1]{};
};

struct ImportEntry {
  std::uint32_t import_id{};
  void* pointer{};
};

struct ModuleImportTable {
  ImportEntry entries[2]{};
};

// Both modules carry this id in their Linkage.
inline constexpr std::uint32_t MODULE_ID = 0x13;

// ---------------------------------------------------------------------------
// The 32-bit layout the panel system reads: the offset of every field and the
// size of every record above as 32-bit Windows lays them out. The emulated
// host reads and writes a .gau's records in guest memory by these names; on
// 32-bit Windows the asserts below check the records against them.

namespace layout32 {
struct SourceVarAt {
  static constexpr std::uint32_t token = 0, value_type = 8, value = 16, previous_value = 24, size = 32;
};
struct PointAt {  // NonlinearityPoint
  static constexpr std::uint32_t point = 0, value = 8, degrees = 16, size = 24;
};
struct FailureAt {
  static constexpr std::uint32_t key = 0, action = 4, reserved = 8, size = 12;
};
struct ElementAt {  // the header every element record begins with
  static constexpr std::uint32_t kind = 0, bitmap_id = 4, position = 8, previous_position = 16, offset = 24, gauge = 32,
                                 next_elements = 40, failures = 44, image_flags = 48, image_flags_2 = 52, reserved = 56,
                                 size = 60;
  static constexpr std::uint32_t first_slot = 64;  // every kind's first SourceVar
};
struct StaticImageAt {
  static constexpr std::uint32_t size = 112;
};
struct NeedleAt {
  static constexpr std::uint32_t source_var = 64, calibration = 96, calibration_count = 100,
                                 max_degrees_per_update = 104, update_callback = 108, size = 160;
};
struct StringAt {
  static constexpr std::uint32_t source_vars = 64, saved_values = 160, text = 184, box = 188, foreground = 196,
                                 background = 200, highlight = 204, font_name = 208, font_weight = 240, char_set = 244,
                                 draw_text_flags = 248, max_chars = 252, update_callback = 256, size = 312;
};
struct IconAt {
  static constexpr std::uint32_t source_var = 64, icon_mode = 96, icon_scale = 104, icon_offset = 112,
                                 image_count = 116, update_callback = 120, size = 176;
};
struct MovingImageAt {
  static constexpr std::uint32_t x_source_var = 64, x_min = 96, x_max = 104, y_source_var = 112, y_min = 144,
                                 y_max = 152, x_callback = 160, y_callback = 164, size = 216;
};
struct MouseAreaAt {
  static constexpr std::uint32_t kind = 0, box = 4, cursor = 20, help_id = 24, trigger_flags = 28, event_id = 32,
                                 handler = 36, extra = 40, size = 44;
};
struct GaugeHeaderAt {
  static constexpr std::uint32_t version = 0, name = 4, elements = 8, query = 12, install = 16, initialize = 20,
                                 update = 24, generate = 28, draw = 32, kill = 36, reserved = 40, size_mm = 44,
                                 size_y_mm = 48, x_adjust = 52, y_adjust = 56, placement = 68, mouse_areas = 80,
                                 gauge_callback = 84, user_data = 88, parameters = 92, usage = 96,
                                 host_reserved_4 = 100, flags = 108, key_id = 112, size = 120;
};
struct LinkageAt {
  static constexpr std::uint32_t module_id = 0, module_init = 4, module_deinit = 8, flags = 12, priority = 16,
                                 version = 20, gauges = 24, size = 88;
};
struct ImportTableAt {
  static constexpr std::uint32_t first_id = 0, first_pointer = 4, size = 16;
};
}  // namespace layout32

#if defined(_WIN32) && !defined(_WIN64)
#define PANEL_AT(record, field, at) (offsetof(record, field) == layout32::at::field)
static_assert(sizeof(void*) == 4);
static_assert(sizeof(SourceVar) == layout32::SourceVarAt::size && PANEL_AT(SourceVar, token, SourceVarAt) &&
              PANEL_AT(SourceVar, value_type, SourceVarAt) && PANEL_AT(SourceVar, value, SourceVarAt) &&
              PANEL_AT(SourceVar, previous_value, SourceVarAt));
static_assert(sizeof(NonlinearityPoint) == layout32::PointAt::size && PANEL_AT(NonlinearityPoint, point, PointAt) &&
              PANEL_AT(NonlinearityPoint, value, PointAt) && PANEL_AT(NonlinearityPoint, degrees, PointAt));
static_assert(sizeof(FailureRecord) == layout32::FailureAt::size && PANEL_AT(FailureRecord, action, FailureAt) &&
              PANEL_AT(FailureRecord, reserved, FailureAt));
static_assert(sizeof(Element) == layout32::ElementAt::size && PANEL_AT(Element, bitmap_id, ElementAt) &&
              PANEL_AT(Element, position, ElementAt) && PANEL_AT(Element, previous_position, ElementAt) &&
              PANEL_AT(Element, offset, ElementAt) && PANEL_AT(Element, gauge, ElementAt) &&
              PANEL_AT(Element, next_elements, ElementAt) && PANEL_AT(Element, failures, ElementAt) &&
              PANEL_AT(Element, image_flags, ElementAt) && PANEL_AT(Element, image_flags_2, ElementAt) &&
              PANEL_AT(Element, reserved, ElementAt));
static_assert(sizeof(ElementWork) == 48);
static_assert(sizeof(StaticImageElement) == layout32::StaticImageAt::size);
static_assert(sizeof(NeedleElement) == layout32::NeedleAt::size && PANEL_AT(NeedleElement, source_var, NeedleAt) &&
              PANEL_AT(NeedleElement, calibration, NeedleAt) && PANEL_AT(NeedleElement, calibration_count, NeedleAt) &&
              PANEL_AT(NeedleElement, max_degrees_per_update, NeedleAt) &&
              PANEL_AT(NeedleElement, update_callback, NeedleAt) &&
              layout32::NeedleAt::source_var == layout32::ElementAt::first_slot);
static_assert(sizeof(StringElement) == layout32::StringAt::size && PANEL_AT(StringElement, source_vars, StringAt) &&
              PANEL_AT(StringElement, saved_values, StringAt) && PANEL_AT(StringElement, text, StringAt) &&
              PANEL_AT(StringElement, box, StringAt) && PANEL_AT(StringElement, foreground, StringAt) &&
              PANEL_AT(StringElement, background, StringAt) && PANEL_AT(StringElement, highlight, StringAt) &&
              PANEL_AT(StringElement, font_name, StringAt) && PANEL_AT(StringElement, font_weight, StringAt) &&
              PANEL_AT(StringElement, char_set, StringAt) && PANEL_AT(StringElement, draw_text_flags, StringAt) &&
              PANEL_AT(StringElement, max_chars, StringAt) && PANEL_AT(StringElement, update_callback, StringAt) &&
              layout32::StringAt::source_vars == layout32::ElementAt::first_slot);
static_assert(sizeof(IconElement) == layout32::IconAt::size && PANEL_AT(IconElement, source_var, IconAt) &&
              PANEL_AT(IconElement, icon_mode, IconAt) && PANEL_AT(IconElement, icon_scale, IconAt) &&
              PANEL_AT(IconElement, icon_offset, IconAt) && PANEL_AT(IconElement, image_count, IconAt) &&
              PANEL_AT(IconElement, update_callback, IconAt) &&
              layout32::IconAt::source_var == layout32::ElementAt::first_slot);
static_assert(sizeof(MovingImageElement) == layout32::MovingImageAt::size &&
              PANEL_AT(MovingImageElement, x_source_var, MovingImageAt) &&
              PANEL_AT(MovingImageElement, x_min, MovingImageAt) &&
              PANEL_AT(MovingImageElement, x_max, MovingImageAt) &&
              PANEL_AT(MovingImageElement, y_source_var, MovingImageAt) &&
              PANEL_AT(MovingImageElement, y_min, MovingImageAt) &&
              PANEL_AT(MovingImageElement, y_max, MovingImageAt) &&
              PANEL_AT(MovingImageElement, x_callback, MovingImageAt) &&
              PANEL_AT(MovingImageElement, y_callback, MovingImageAt) &&
              layout32::MovingImageAt::x_source_var == layout32::ElementAt::first_slot);
static_assert(sizeof(MouseArea) == layout32::MouseAreaAt::size && PANEL_AT(MouseArea, box, MouseAreaAt) &&
              PANEL_AT(MouseArea, cursor, MouseAreaAt) && PANEL_AT(MouseArea, help_id, MouseAreaAt) &&
              PANEL_AT(MouseArea, trigger_flags, MouseAreaAt) && PANEL_AT(MouseArea, event_id, MouseAreaAt) &&
              PANEL_AT(MouseArea, handler, MouseAreaAt) && PANEL_AT(MouseArea, extra, MouseAreaAt));
static_assert(sizeof(GaugeHeader) == layout32::GaugeHeaderAt::size && PANEL_AT(GaugeHeader, name, GaugeHeaderAt) &&
              PANEL_AT(GaugeHeader, elements, GaugeHeaderAt) && PANEL_AT(GaugeHeader, query, GaugeHeaderAt) &&
              PANEL_AT(GaugeHeader, install, GaugeHeaderAt) && PANEL_AT(GaugeHeader, initialize, GaugeHeaderAt) &&
              PANEL_AT(GaugeHeader, update, GaugeHeaderAt) && PANEL_AT(GaugeHeader, generate, GaugeHeaderAt) &&
              PANEL_AT(GaugeHeader, draw, GaugeHeaderAt) && PANEL_AT(GaugeHeader, kill, GaugeHeaderAt) &&
              PANEL_AT(GaugeHeader, reserved, GaugeHeaderAt) && PANEL_AT(GaugeHeader, size_mm, GaugeHeaderAt) &&
              PANEL_AT(GaugeHeader, size_y_mm, GaugeHeaderAt) && PANEL_AT(GaugeHeader, x_adjust, GaugeHeaderAt) &&
              PANEL_AT(GaugeHeader, y_adjust, GaugeHeaderAt) && PANEL_AT(GaugeHeader, placement, GaugeHeaderAt) &&
              PANEL_AT(GaugeHeader, mouse_areas, GaugeHeaderAt) &&
              PANEL_AT(GaugeHeader, gauge_callback, GaugeHeaderAt) && PANEL_AT(GaugeHeader, user_data, GaugeHeaderAt) &&
              PANEL_AT(GaugeHeader, parameters, GaugeHeaderAt) && PANEL_AT(GaugeHeader, usage, GaugeHeaderAt) &&
              PANEL_AT(GaugeHeader, host_reserved_4, GaugeHeaderAt) && PANEL_AT(GaugeHeader, flags, GaugeHeaderAt) &&
              PANEL_AT(GaugeHeader, key_id, GaugeHeaderAt));
static_assert(sizeof(ModuleLinkage) == layout32::LinkageAt::size && PANEL_AT(ModuleLinkage, module_init, LinkageAt) &&
              PANEL_AT(ModuleLinkage, module_deinit, LinkageAt) && PANEL_AT(ModuleLinkage, flags, LinkageAt) &&
              PANEL_AT(ModuleLinkage, priority, LinkageAt) && PANEL_AT(ModuleLinkage, version, LinkageAt) &&
              PANEL_AT(ModuleLinkage, gauges, LinkageAt));
static_assert(sizeof(ModuleImportTable) == layout32::ImportTableAt::size &&
              offsetof(ModuleImportTable, entries[0].pointer) == layout32::ImportTableAt::first_pointer);
#undef PANEL_AT
#endif

// Per-kind records start with their Element header, so a pointer to one is a
// pointer to the other.
template <typename Kind>
inline Kind* element_as(Element* element) {
  return reinterpret_cast<Kind*>(element);
}
