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
// The 32-bit layout the panel system reads.

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(void*) == 4);
static_assert(sizeof(SourceVar) == 32 && offsetof(SourceVar, value) == 16 && offsetof(SourceVar, previous_value) == 24);
static_assert(sizeof(NonlinearityPoint) == 24 && offsetof(NonlinearityPoint, value) == 8);
static_assert(sizeof(FailureRecord) == 12);
static_assert(sizeof(Element) == 60);
static_assert(offsetof(Element, bitmap_id) == 4 && offsetof(Element, position) == 8 &&
              offsetof(Element, offset) == 24 && offsetof(Element, gauge) == 32 &&
              offsetof(Element, next_elements) == 40 && offsetof(Element, failures) == 44 &&
              offsetof(Element, image_flags) == 48);
static_assert(sizeof(ElementWork) == 48);
static_assert(offsetof(NeedleElement, source_var) == 64 && offsetof(NeedleElement, calibration) == 96 &&
              offsetof(NeedleElement, calibration_count) == 100 &&
              offsetof(NeedleElement, max_degrees_per_update) == 104 &&
              offsetof(NeedleElement, update_callback) == 108 && sizeof(NeedleElement) == 160);
static_assert(offsetof(StringElement, source_vars) == 64 && offsetof(StringElement, saved_values) == 160 &&
              offsetof(StringElement, text) == 184 && offsetof(StringElement, box) == 188 &&
              offsetof(StringElement, foreground) == 196 && offsetof(StringElement, font_name) == 208 &&
              offsetof(StringElement, font_weight) == 240 && offsetof(StringElement, char_set) == 244 &&
              offsetof(StringElement, draw_text_flags) == 248 && offsetof(StringElement, max_chars) == 252 &&
              offsetof(StringElement, update_callback) == 256 && sizeof(StringElement) == 312);
static_assert(offsetof(IconElement, source_var) == 64 && offsetof(IconElement, icon_mode) == 96 &&
              offsetof(IconElement, icon_scale) == 104 && offsetof(IconElement, icon_offset) == 112 &&
              offsetof(IconElement, image_count) == 116 && offsetof(IconElement, update_callback) == 120 &&
              sizeof(IconElement) == 176);
static_assert(offsetof(MovingImageElement, x_source_var) == 64 && offsetof(MovingImageElement, x_min) == 96 &&
              offsetof(MovingImageElement, y_source_var) == 112 && offsetof(MovingImageElement, y_min) == 144 &&
              offsetof(MovingImageElement, x_callback) == 160 && offsetof(MovingImageElement, y_callback) == 164 &&
              sizeof(MovingImageElement) == 216);
static_assert(sizeof(StaticImageElement) == 112);
static_assert(sizeof(MouseArea) == 44 && offsetof(MouseArea, box) == 4 && offsetof(MouseArea, cursor) == 20 &&
              offsetof(MouseArea, help_id) == 24 && offsetof(MouseArea, trigger_flags) == 28 &&
              offsetof(MouseArea, handler) == 36);
static_assert(offsetof(GaugeHeader, elements) == 8 && offsetof(GaugeHeader, query) == 12 &&
              offsetof(GaugeHeader, kill) == 36 && offsetof(GaugeHeader, reserved) == 40 &&
              offsetof(GaugeHeader, size_mm) == 44 && offsetof(GaugeHeader, mouse_areas) == 80 &&
              offsetof(GaugeHeader, gauge_callback) == 84 && sizeof(GaugeHeader) == 120);
static_assert(offsetof(ModuleLinkage, version) == 20 && offsetof(ModuleLinkage, gauges) == 24 &&
              sizeof(ModuleLinkage) == 88);
static_assert(sizeof(ModuleImportTable) == 16);
#endif

// Per-kind records start with their Element header, so a pointer to one is a
// pointer to the other.
template <typename Kind>
inline Kind* element_as(Element* element) {
  return reinterpret_cast<Kind*>(element);
}
