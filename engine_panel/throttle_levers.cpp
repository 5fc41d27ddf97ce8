// throttle.levers: the throttle quadrant.
//
// Power levers follow the simulator: each is drawn from the engine's throttle
// setting, whoever set it, and a drag only sends the throttle command.
// Condition levers belong to the panel: four detents (0 top, 1 normal flight,
// 2 feather, 3 fuel shut-off) chosen by the last drag, drawn gliding toward
// the detent, published for the propeller governing and the start panel.
// Beside them: the flaps lever with its up and down click areas, the lever at
// the left edge of the quadrant, the T-handle, and a readout of zero size.
//
// Every lever is a stem, always shown, and handle views seen from different
// angles; the gauge callback shows the view that suits the drawn position.
//
// The chain from the background (position 0):
//   1-4   condition lever 2: stem, high, middle, low view
//   5-8   condition lever 1: stem, high, middle, low view
//   9-12  power lever 2:     stem, high, middle, low view
//   13-16 power lever 1:     stem, high, middle, low view
//   17-19 flaps lever:       stem, lower-travel view, upper-travel view
//   20    left lever
//   21    T-handle
// The readout hangs off the background as its second successor.
#include <cstdint>

#include "element_chain.h"
#include "engine_panel_state.h"
#include "gauge.h"
#include "glide.h"
#include "gauge_routines.h"
#include "host_entry.h"
#include "panel_services.h"
#include "panel_text.h"

extern GaugeHeader throttle_levers_gauge;

namespace {

// ---------------------------------------------------------------------------
// Gauge state (kept for the life of the loaded module)

double power_lever_1_pos = 0.0;  // drawn, percent of full throttle (negative: reverse)
double power_lever_2_pos = 0.0;
double mixture_1 = 0.0;  // last engine-1 mixture reading; only zero or not matters
double mixture_2 = 0.0;
std::int32_t readout_value = 0;  // last value of token 0x3C, shown by the readout
double flaps_lever_pos = 0.0;    // drawn flaps lever, on token 0x148's scale
double t_handle_state = 0.0;     // 0.0 or 1.0: the T-handle's state and icon image

// ---------------------------------------------------------------------------
// Host variables and commands

constexpr std::uint32_t TOKEN_THROTTLE_1 = 0x22E;  // fraction of full, negative in reverse
constexpr std::uint32_t TOKEN_THROTTLE_2 = 0x238;
constexpr std::uint32_t TOKEN_MIXTURE_1 = 0x230;
constexpr std::uint32_t TOKEN_MIXTURE_2 = 0x23A;
constexpr std::uint32_t TOKEN_READOUT = 0x3C;
constexpr std::uint32_t TOKEN_FLAPS = 0x148;
constexpr std::uint32_t TOKEN_LEFT_LEVER = 0x143;
constexpr std::uint32_t TOKEN_T_HANDLE_B = 0xA5;
constexpr std::uint32_t TOKEN_T_HANDLE_A = 0x82;       // the T-handle icon's own source variable
constexpr std::uint32_t TOKEN_READOUT_SLOT_2 = 0x14F;  // declared by the readout, not used
constexpr std::uint32_t TOKEN_READOUT_SLOT_3 = 0xA;    // declared by the readout, not used

constexpr std::uint32_t EVENT_THROTTLE_1 = 0x1011C;
constexpr std::uint32_t EVENT_THROTTLE_2 = 0x1011D;
constexpr std::uint32_t EVENT_PROPELLER_1 = 0x10183;
constexpr std::uint32_t EVENT_PROPELLER_2 = 0x10184;
constexpr std::uint32_t EVENT_MIXTURE_1 = 0x1017F;
constexpr std::uint32_t EVENT_MIXTURE_2 = 0x10180;
constexpr std::uint32_t EVENT_FLAPS_UP = 0x100DF;
constexpr std::uint32_t EVENT_FLAPS_DOWN = 0x100DE;
constexpr std::uint32_t EVENT_LEFT_LEVER = 0x100D8;
constexpr std::uint32_t EVENT_T_HANDLE = 0x100ED;

// Full throttle on the throttle command's scale.
constexpr double THROTTLE_FULL = 16384.0;
// Pixels of drag per lever unit: the top of a drag area is 100, 175 pixels
// down is 0.
constexpr double PIXELS_PER_UNIT = 1.75;

// Lever position under the pointer, y pixels below the top of the drag area.
double drag_position(const PixPoint* point) { return 100.0 - point->y / PIXELS_PER_UNIT; }

// ---------------------------------------------------------------------------
// Power levers

// The drawn lever covers a tenth of the way to the simulator's throttle on
// every call (the lever's four elements share these callbacks).
double PANEL_CALL power_lever_1_x(MovingImageElement*) {
  mixture_1 = lookup_var(TOKEN_MIXTURE_1);
  return 0.0;
}

double PANEL_CALL power_lever_1_y(MovingImageElement*) {
  const double target = lookup_var(TOKEN_THROTTLE_1) * 100.0;
  power_lever_1_pos = part_way(target, power_lever_1_pos, 0.9);
  return power_lever_1_pos;
}

double PANEL_CALL power_lever_2_x(MovingImageElement*) {
  mixture_2 = lookup_var(TOKEN_MIXTURE_2);
  return 0.0;
}

double PANEL_CALL power_lever_2_y(MovingImageElement*) {
  const double target = lookup_var(TOKEN_THROTTLE_2) * 100.0;
  power_lever_2_pos = part_way(target, power_lever_2_pos, 0.9);
  return power_lever_2_pos;
}

// A drag commands the throttle under the pointer (top 100 %, bottom of the
// area -60 %, reverse); the lever is redrawn from what the simulator makes of it.
void send_throttle(std::uint32_t event, const PixPoint* point) {
  trigger_key_event(event, to_int32(THROTTLE_FULL * drag_position(point) / 100.0));
}

std::int32_t PANEL_CALL power_lever_1_drag(PixPoint* point, std::uint32_t) {
  send_throttle(EVENT_THROTTLE_1, point);
  return 0;
}

std::int32_t PANEL_CALL power_lever_2_drag(PixPoint* point, std::uint32_t) {
  send_throttle(EVENT_THROTTLE_2, point);
  return 0;
}

// ---------------------------------------------------------------------------
// Condition levers

// Drawn position of each detent, in lever units.
double detent_position(double detent) {
  if (detent == 0.0) return 100.0;
  if (detent == 1.0) return 50.0;
  if (detent == 2.0) return 0.0;
  return -65.0;
}

double PANEL_CALL cond_lever_1_x(MovingImageElement*) {
  readout_value = to_int32(lookup_var(TOKEN_READOUT));
  return 0.0;
}

// The drawn lever glides toward its detent, three tenths of the remaining way
// per call; it approaches the detent and lands on it only once within the
// smallest normal number (part_way), which a glide toward 0 reaches.
double PANEL_CALL cond_lever_1_y(MovingImageElement*) {
  const double target = detent_position(engine_panel_state.cond_lever_1_detent);
  engine_panel_state.cond_lever_1_pos = part_way(target, engine_panel_state.cond_lever_1_pos, 0.7);
  return engine_panel_state.cond_lever_1_pos;
}

double PANEL_CALL cond_lever_2_x(MovingImageElement*) { return 0.0; }

double PANEL_CALL cond_lever_2_y(MovingImageElement*) {
  const double target = detent_position(engine_panel_state.cond_lever_2_detent);
  engine_panel_state.cond_lever_2_pos = part_way(target, engine_panel_state.cond_lever_2_pos, 0.7);
  return engine_panel_state.cond_lever_2_pos;
}

// A drag picks the detent of the region under the pointer and sends that
// region's propeller and mixture commands, on every call:
//   p >= 80        detent 0  mixture restore
//   30 <= p < 80   detent 1  mixture restore
//   -10 <= p < 30  detent 2  propeller lever to its lowest, mixture restore
//   p < -10        detent 3  mixture to 0 (fuel off)
// The mixture restore (10) goes out only while the mixture reads exactly zero.
void cond_lever_drag(const PixPoint* point, double& detent, double mixture, std::uint32_t propeller_event,
                     std::uint32_t mixture_event) {
  const double p = drag_position(point);
  if (p >= 80.0) detent = 0.0;
  if (p >= 30.0 && p < 80.0) detent = 1.0;
  if (p >= -10.0 && p < 30.0) {
    detent = 2.0;
    trigger_key_event(propeller_event, -16384);
  }
  if (p < -10.0) {
    detent = 3.0;
    trigger_key_event(mixture_event, 0);
  } else if (mixture == 0.0) {
    trigger_key_event(mixture_event, 10);
  }
}

std::int32_t PANEL_CALL cond_lever_1_drag(PixPoint* point, std::uint32_t) {
  cond_lever_drag(point, engine_panel_state.cond_lever_1_detent, mixture_1, EVENT_PROPELLER_1, EVENT_MIXTURE_1);
  return 0;
}

std::int32_t PANEL_CALL cond_lever_2_drag(PixPoint* point, std::uint32_t) {
  cond_lever_drag(point, engine_panel_state.cond_lever_2_detent, mixture_2, EVENT_PROPELLER_2, EVENT_MIXTURE_2);
  return 0;
}

// ---------------------------------------------------------------------------
// Flaps lever, left lever, T-handle, readout

double PANEL_CALL flaps_lever_x(MovingImageElement*) { return 0.0; }

// Halves the distance to the simulator's flaps position on every call (the
// three flaps elements share it).
double PANEL_CALL flaps_lever_y(MovingImageElement*) {
  flaps_lever_pos = (lookup_var(TOKEN_FLAPS) + flaps_lever_pos) * 0.5;
  return flaps_lever_pos;
}

double PANEL_CALL left_lever_x(MovingImageElement*) { return 0.0; }

// Drawn straight from the simulator, unlimited.
double PANEL_CALL left_lever_y(MovingImageElement*) { return lookup_var(TOKEN_LEFT_LEVER); }

// The T-handle shows pulled (1) once both quantities it commands exceed 5000
// and pushed (0) once either is below; exactly 5000 with neither below leaves
// the state as it was, including a state flipped by a click.
double PANEL_CALL t_handle_icon(IconElement* element) {
  const double a = element->source_var.value;
  const double b = lookup_var(TOKEN_T_HANDLE_B);
  if (a > 5000.0 && b > 5000.0) t_handle_state = 1.0;
  if (a < 5000.0 || b < 5000.0) t_handle_state = 0.0;
  return t_handle_state;
}

// The click flips the state at once and sends the command for the other
// state; the icon then follows what the simulator makes of it.
std::int32_t PANEL_CALL t_handle_click(PixPoint*, std::uint32_t) {
  if (t_handle_state == 0.0) {
    t_handle_state = 1.0;
    trigger_key_event(EVENT_T_HANDLE, 16000);
  } else {
    t_handle_state = 0.0;
    trigger_key_event(EVENT_T_HANDLE, 100);
  }
  return 0;
}

std::int32_t PANEL_CALL flaps_upper_click(PixPoint*, std::uint32_t) {
  trigger_key_event(EVENT_FLAPS_UP, 0);
  return 0;
}

std::int32_t PANEL_CALL flaps_lower_click(PixPoint*, std::uint32_t) {
  trigger_key_event(EVENT_FLAPS_DOWN, 0);
  return 0;
}

std::int32_t PANEL_CALL left_lever_click(PixPoint*, std::uint32_t) {
  trigger_key_event(EVENT_LEFT_LEVER, 0);
  return 0;
}

double PANEL_CALL throttle_readout(StringElement* element) {
  write_number(element, "%3d", readout_value);
  return static_cast<double>(readout_value);
}

// ---------------------------------------------------------------------------
// Handle views

// The part of the chain the gauge callback shows and hides in: background
// to the flaps handle's upper-travel view.
constexpr std::uint32_t CHAIN_LENGTH = 20;

// Shows one of a lever's three handle views by its drawn position: below low
// the low view, between the bounds the middle view, above high the high view.
// On a bound exactly the lever keeps the view it had.
[[gnu::always_inline]] inline void select_view(const ChainElements<CHAIN_LENGTH>& chain, double v, double low,
                                               double high, std::uint32_t high_view, std::uint32_t middle_view,
                                               std::uint32_t low_view) {
  if (v < low) {
    chain.set_image_flags(high_view, FLAG_HIDDEN);
    chain.set_image_flags(middle_view, FLAG_HIDDEN);
    chain.clear_image_flags(low_view, FLAG_HIDDEN);
  } else if (v > low && v < high) {
    chain.set_image_flags(high_view, FLAG_HIDDEN);
    chain.clear_image_flags(middle_view, FLAG_HIDDEN);
    chain.set_image_flags(low_view, FLAG_HIDDEN);
  } else if (v > high) {
    chain.clear_image_flags(high_view, FLAG_HIDDEN);
    chain.set_image_flags(middle_view, FLAG_HIDDEN);
    chain.set_image_flags(low_view, FLAG_HIDDEN);
  }
}

void PANEL_CALL throttle_levers_update(GaugeHeader* gauge, std::int32_t service, std::uint32_t) {
  if (service != SERVICE_PANEL_UPDATE) return;
  // Every lever's views are elements of their own, all found in one walk
  // along the chain.
  const ChainElements<CHAIN_LENGTH> chain(gauge->elements[0]);
  select_view(chain, engine_panel_state.cond_lever_2_pos, 20.0, 60.0, 2, 3, 4);
  select_view(chain, engine_panel_state.cond_lever_1_pos, 20.0, 60.0, 6, 7, 8);
  select_view(chain, power_lever_2_pos, 40.0, 80.0, 10, 11, 12);
  select_view(chain, power_lever_1_pos, 40.0, 80.0, 14, 15, 16);

  // Flaps handle: the upper-travel view while the drawn flaps lie in the
  // upper part of the travel (below 10000), the lower-travel view beyond it;
  // exactly 10000 keeps the view. The stem is always shown.
  if (flaps_lever_pos < 10000.0) {
    chain.set_image_flags(18, FLAG_HIDDEN);
    chain.clear_image_flags(19, FLAG_HIDDEN);
  } else if (flaps_lever_pos > 10000.0) {
    chain.clear_image_flags(18, FLAG_HIDDEN);
    chain.set_image_flags(19, FLAG_HIDDEN);
  }
}

// ---------------------------------------------------------------------------
// Declarations

FailureRecord throttle_failures[] = {{.key = 0x14, .action = 0}, {.key = 0}};

// Image flags of the lever elements at load.
constexpr std::uint32_t SHOWN = 0x3;
constexpr std::uint32_t HIDDEN = 0x40000003;

// The chain in reading order, one row per element. Each lever row names its
// chain position; its successor list (successor_of) names the element at the
// next position, so the rows can point forward along the chain.

extern MovingImageElement levers[20];  // positions 1 to 20
extern IconElement t_handle;           // position 21

// clang-format off
Element* successor_of[20][2] = {
    {&levers[1].header, nullptr},  {&levers[2].header, nullptr},  {&levers[3].header, nullptr},
    {&levers[4].header, nullptr},  {&levers[5].header, nullptr},  {&levers[6].header, nullptr},
    {&levers[7].header, nullptr},  {&levers[8].header, nullptr},  {&levers[9].header, nullptr},
    {&levers[10].header, nullptr}, {&levers[11].header, nullptr}, {&levers[12].header, nullptr},
    {&levers[13].header, nullptr}, {&levers[14].header, nullptr}, {&levers[15].header, nullptr},
    {&levers[16].header, nullptr}, {&levers[17].header, nullptr}, {&levers[18].header, nullptr},
    {&levers[19].header, nullptr}, {&t_handle.header, nullptr},
};
// clang-format on

// One lever element at chain position `position` (1 to 20): the image
// travels between y_min (drawn at the top) and y_max (at the bottom); the x
// range is 0 to 0 and both axes take their values from the callbacks.
constexpr MovingImageElement lever(std::uint32_t position, std::uint32_t bitmap, PixPoint at, std::uint32_t flags,
                                   double y_min, double y_max, MovingImageCallback x_callback,
                                   MovingImageCallback y_callback) {
  return {
      .header = {.kind = MOVING_IMAGE,
                 .bitmap_id = bitmap,
                 .position = at,
                 .gauge = &throttle_levers_gauge,
                 .next_elements = successor_of[position - 1],
                 .failures = throttle_failures,
                 .image_flags = flags},
      .x_min = 0.0,
      .x_max = 0.0,
      .y_min = y_min,
      .y_max = y_max,
      .x_callback = x_callback,
      .y_callback = y_callback,
  };
}

// clang-format off
constinit MovingImageElement levers[20] = {
    //    pos  bitmap         at          flags   y_min    y_max    x callback                   y callback                    element
    lever( 1, 0x4830, {.x = 265, .y = 100}, SHOWN,  100.0,   -65.0, host_entry<cond_lever_2_x>,  host_entry<cond_lever_2_y>),  // condition lever 2, stem
    lever( 2, 0x4820, {.x = 265, .y =  35}, HIDDEN, 100.0,   -65.0, host_entry<cond_lever_2_x>,  host_entry<cond_lever_2_y>),  // condition lever 2, high view
    lever( 3, 0x4810, {.x = 265, .y =  35}, HIDDEN, 100.0,   -65.0, host_entry<cond_lever_2_x>,  host_entry<cond_lever_2_y>),  // condition lever 2, middle view
    lever( 4, 0x4800, {.x = 265, .y =  35}, HIDDEN, 100.0,   -65.0, host_entry<cond_lever_2_x>,  host_entry<cond_lever_2_y>),  // condition lever 2, low view
    lever( 5, 0x4780, {.x = 231, .y = 100}, SHOWN,  100.0,   -65.0, host_entry<cond_lever_1_x>,  host_entry<cond_lever_1_y>),  // condition lever 1, stem
    lever( 6, 0x4770, {.x = 221, .y =  35}, HIDDEN, 100.0,   -65.0, host_entry<cond_lever_1_x>,  host_entry<cond_lever_1_y>),  // condition lever 1, high view
    lever( 7, 0x4760, {.x = 221, .y =  35}, HIDDEN, 100.0,   -65.0, host_entry<cond_lever_1_x>,  host_entry<cond_lever_1_y>),  // condition lever 1, middle view
    lever( 8, 0x4750, {.x = 221, .y =  35}, HIDDEN, 100.0,   -65.0, host_entry<cond_lever_1_x>,  host_entry<cond_lever_1_y>),  // condition lever 1, low view
    lever( 9, 0x4630, {.x = 151, .y =  90}, SHOWN,  100.0,   -23.0, host_entry<power_lever_2_x>, host_entry<power_lever_2_y>), // power lever 2, stem
    lever(10, 0x4620, {.x = 136, .y =  35}, HIDDEN, 100.0,   -23.0, host_entry<power_lever_2_x>, host_entry<power_lever_2_y>), // power lever 2, high view
    lever(11, 0x4610, {.x = 136, .y =  35}, HIDDEN, 100.0,   -23.0, host_entry<power_lever_2_x>, host_entry<power_lever_2_y>), // power lever 2, middle view
    lever(12, 0x4600, {.x = 136, .y =  35}, HIDDEN, 100.0,   -23.0, host_entry<power_lever_2_x>, host_entry<power_lever_2_y>), // power lever 2, low view
    lever(13, 0x4530, {.x =  87, .y =  90}, SHOWN,  100.0,   -23.0, host_entry<power_lever_1_x>, host_entry<power_lever_1_y>), // power lever 1, stem
    lever(14, 0x4520, {.x =  67, .y =  35}, HIDDEN, 100.0,   -23.0, host_entry<power_lever_1_x>, host_entry<power_lever_1_y>), // power lever 1, high view
    lever(15, 0x4510, {.x =  67, .y =  35}, HIDDEN, 100.0,   -23.0, host_entry<power_lever_1_x>, host_entry<power_lever_1_y>), // power lever 1, middle view
    lever(16, 0x4500, {.x =  67, .y =  35}, HIDDEN, 100.0,   -23.0, host_entry<power_lever_1_x>, host_entry<power_lever_1_y>), // power lever 1, low view
    lever(17, 0x4880, {.x = 333, .y =  75}, SHOWN,    0.0, 25000.0, host_entry<flaps_lever_x>,   host_entry<flaps_lever_y>),   // flaps lever, stem
    lever(18, 0x4870, {.x = 310, .y =  40}, HIDDEN,   0.0, 17000.0, host_entry<flaps_lever_x>,   host_entry<flaps_lever_y>),   // flaps handle, lower-travel view
    lever(19, 0x4860, {.x = 310, .y =  40}, HIDDEN,   0.0, 17000.0, host_entry<flaps_lever_x>,   host_entry<flaps_lever_y>),   // flaps handle, upper-travel view
    lever(20, 0x4890, {.x = -12, .y =  30}, SHOWN,    0.0, 70000.0, host_entry<left_lever_x>,    host_entry<left_lever_y>),    // left lever
};
// clang-format on

// 21: T-handle, image 0x4900 pushed, 0x4901 pulled; the end of the chain.
constinit IconElement t_handle = {
    .header = {.kind = ICON,
               .bitmap_id = 0x4900,
               .position = {.x = 105, .y = 335},
               .gauge = &throttle_levers_gauge,
               .failures = throttle_failures,
               .image_flags = SHOWN},
    .source_var = {.token = TOKEN_T_HANDLE_A},
    .icon_mode = 3,
    .icon_scale = 0.0,
    .icon_offset = 0,
    .image_count = 2,
    .update_callback = host_entry<t_handle_icon>,
};

// Readout of zero size: never seen, formatted every update.
StringElement readout_string = {
    .header = {.kind = STRING,
               .bitmap_id = NO_BITMAP,
               .position = {.x = 0, .y = 0},
               .gauge = &throttle_levers_gauge,
               .failures = throttle_failures,
               .image_flags = 0x7},
    .source_vars = {{.token = TOKEN_MIXTURE_1}, {.token = TOKEN_READOUT_SLOT_2}, {.token = TOKEN_READOUT_SLOT_3}},
    .box = {.x = 0, .y = 0},
    .foreground = 0x0D71F5,
    .background = 0x000000,
    .highlight = 0x5C5C5C,
    .font_name = "Quartz",
    .font_weight = 400,
    .char_set = 1,
    .draw_text_flags = 0x25,
    .max_chars = 3,
    .update_callback = host_entry<throttle_readout>,
};

// 0: background, pure black (transparent) all over. Its successors: the
// chain of levers, then the readout.
Element* after_background[] = {&levers[0].header, &readout_string.header, nullptr};

StaticImageElement background = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x4450,
               .position = {.x = 0, .y = 0},
               .gauge = &throttle_levers_gauge,
               .next_elements = after_background,
               .failures = throttle_failures,
               .image_flags = 0x1},
};
Element* throttle_levers_elements[] = {&background.header, nullptr};

// Mouse areas. Power and condition levers follow the pointer while the button
// is held; the drag area of condition lever 1 starts 20 pixels higher than
// the others.
MouseArea throttle_levers_mouse_areas[] = {
    {.kind = AREA_PARENT, .box = {.x = 0, .y = 0, .width = 0, .height = 0}, .cursor = -1, .help_id = 0},
    // power lever 1
    {.kind = AREA_PARENT, .box = {.x = 67, .y = 60, .width = 60, .height = 280}, .cursor = -1, .help_id = 0xAB6C},
    {.kind = AREA_CHILD,
     .box = {.x = 0, .y = 0, .width = 60, .height = 280},
     .cursor = 5,
     .trigger_flags = TRIGGER_DRAG,
     .handler = host_entry<power_lever_1_drag>},
    {.kind = AREA_END_PARENT},
    // power lever 2
    {.kind = AREA_PARENT, .box = {.x = 136, .y = 60, .width = 50, .height = 280}, .cursor = -1, .help_id = 0xAB6C},
    {.kind = AREA_CHILD,
     .box = {.x = 0, .y = 0, .width = 50, .height = 280},
     .cursor = 5,
     .trigger_flags = TRIGGER_DRAG,
     .handler = host_entry<power_lever_2_drag>},
    {.kind = AREA_END_PARENT},
    // condition lever 1
    {.kind = AREA_PARENT, .box = {.x = 221, .y = 40, .width = 40, .height = 300}, .cursor = -1, .help_id = 0xAB6A},
    {.kind = AREA_CHILD,
     .box = {.x = 0, .y = 0, .width = 40, .height = 280},
     .cursor = 5,
     .trigger_flags = TRIGGER_DRAG,
     .handler = host_entry<cond_lever_1_drag>},
    {.kind = AREA_END_PARENT},
    // condition lever 2
    {.kind = AREA_PARENT, .box = {.x = 265, .y = 60, .width = 40, .height = 280}, .cursor = -1, .help_id = 0xAB6A},
    {.kind = AREA_CHILD,
     .box = {.x = 0, .y = 0, .width = 40, .height = 280},
     .cursor = 5,
     .trigger_flags = TRIGGER_DRAG,
     .handler = host_entry<cond_lever_2_drag>},
    {.kind = AREA_END_PARENT},
    // flaps lever: up above, down below
    {.kind = AREA_PARENT, .box = {.x = 305, .y = 60, .width = 60, .height = 200}, .cursor = -1, .help_id = 0xAB7D},
    {.kind = AREA_CHILD,
     .box = {.x = 0, .y = 0, .width = 60, .height = 60},
     .cursor = 3,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<flaps_upper_click>},
    {.kind = AREA_CHILD,
     .box = {.x = 0, .y = 140, .width = 60, .height = 60},
     .cursor = 4,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<flaps_lower_click>},
    {.kind = AREA_END_PARENT},
    // left lever
    {.kind = AREA_PARENT, .box = {.x = 25, .y = 100, .width = 45, .height = 100}, .cursor = -1, .help_id = 0xAB51},
    {.kind = AREA_CHILD,
     .box = {.x = 0, .y = 0, .width = 20, .height = 100},
     .cursor = 5,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<left_lever_click>},
    {.kind = AREA_END_PARENT},
    // T-handle
    {.kind = AREA_PARENT, .box = {.x = 100, .y = 330, .width = 160, .height = 290}, .cursor = -1, .help_id = 0xAB6B},
    {.kind = AREA_CHILD,
     .box = {.x = 0, .y = 0, .width = 60, .height = 60},
     .cursor = 5,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<t_handle_click>},
    {.kind = AREA_END_PARENT},
    {.kind = AREA_END_PARENT},
    {.kind = AREA_END_LIST},
};

}  // namespace

GaugeHeader throttle_levers_gauge = {
    .version = 700,
    .name = "throttle.levers",
    .elements = throttle_levers_elements,
    .query = host_entry<gauge_routines::query>,
    .install = host_entry<gauge_routines::install>,
    .initialize = host_entry<gauge_routines::initialize>,
    .update = host_entry<gauge_routines::update>,
    .generate = host_entry<gauge_routines::generate>,
    .draw = host_entry<gauge_routines::draw>,
    .kill = host_entry<gauge_routines::kill>,
    .size_mm = 100,
    .mouse_areas = throttle_levers_mouse_areas,
    .gauge_callback = host_entry<throttle_levers_update>,
};
