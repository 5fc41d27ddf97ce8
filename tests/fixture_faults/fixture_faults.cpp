// A gauge module that breaks, on demand, each invariant the gauge fuzzer
// checks (fuzz/gauge_check), so the tests can show that every check fires.
// Each fault is off until its host variable is set non-zero:
//   0xF01  the readout (at most 3 characters) writes "LONG" and its NUL;
//          at 2, it writes 4 characters and no NUL at all
//   0xF02  the root gains FLAG_LIT (0x4), which it never declared
//   0xF03  the icon (3 pictures) shows the variable's value as its picture
//   0xF04  every update sends the variable's value as a key event id
//   0xF05  the strip named like the attitude-indicator one shows VS and IAS
#include <cstring>

#include "panel_services.h"
#include "panel_text.h"

extern GaugeHeader faults_gauge;
extern GaugeHeader faults_modes;

namespace {

double PANEL_CALL readout_text(StringElement* element) {
  const double fault = element->source_vars[0].value;
  if (fault == 1.0) {
    std::memcpy(element->text, "LONG", 5);
  } else if (fault == 2.0) {
    std::memcpy(element->text, "LONG", 4);
  } else {
    write_text(element, "OK");
  }
  return 0.0;
}

double PANEL_CALL icon_value(IconElement* element) { return element->source_var.value; }

void PANEL_CALL faults_callback(GaugeHeader* gauge, std::int32_t service, std::uint32_t) {
  if (service != SERVICE_PANEL_UPDATE) return;
  if (lookup_var(0xF02) != 0.0) gauge->elements[0]->image_flags |= FLAG_LIT;
  const double event = lookup_var(0xF04);
  if (event > 0.0 && event < 4294967296.0) trigger_key_event(static_cast<std::uint32_t>(event), 0);
}

double PANEL_CALL vs_word(StringElement* element) {
  write_text(element, element->source_vars[0].value != 0.0 ? "VS" : "");
  return 0.0;
}
double PANEL_CALL ias_word(StringElement* element) {
  write_text(element, element->source_vars[0].value != 0.0 ? "IAS" : "");
  return 0.0;
}
double PANEL_CALL alt_word(StringElement*) { return 0.0; }

StringElement readout = {
    .header = {.kind = STRING, .bitmap_id = NO_BITMAP, .gauge = &faults_gauge, .image_flags = 0x7},
    .source_vars = {{.token = 0xF01}, {}, {}},
    .box = {.x = 40, .y = 20},
    .max_chars = 3,
    .update_callback = readout_text,
};

IconElement icon = {
    .header = {.kind = ICON, .bitmap_id = 0x300, .gauge = &faults_gauge, .image_flags = 0x3},
    .source_var = {.token = 0xF03},
    .icon_mode = 3,
    .image_count = 3,
    .update_callback = icon_value,
};

Element* faults_children[] = {&readout.header, &icon.header, nullptr};
StaticImageElement faults_root = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x100,
               .gauge = &faults_gauge,
               .next_elements = faults_children,
               .image_flags = 0x1},
};
Element* faults_roots[] = {&faults_root.header, nullptr};

// The three words in a chain VS -> IAS -> ALT, declared from the last on.
StringElement alt = {
    .header = {.kind = STRING, .bitmap_id = NO_BITMAP, .gauge = &faults_modes, .image_flags = 0x7},
    .source_vars = {{.token = 0xF05}, {}, {}},
    .max_chars = 5,
    .update_callback = alt_word,
};
Element* after_ias[] = {&alt.header, nullptr};
StringElement ias = {
    .header = {.kind = STRING,
               .bitmap_id = NO_BITMAP,
               .gauge = &faults_modes,
               .next_elements = after_ias,
               .image_flags = 0x7},
    .source_vars = {{.token = 0xF05}, {}, {}},
    .max_chars = 5,
    .update_callback = ias_word,
};
Element* after_vs[] = {&ias.header, nullptr};
StringElement vs = {
    .header =
        {.kind = STRING, .bitmap_id = NO_BITMAP, .gauge = &faults_modes, .next_elements = after_vs, .image_flags = 0x7},
    .source_vars = {{.token = 0xF05}, {}, {}},
    .max_chars = 5,
    .update_callback = vs_word,
};
Element* modes_children[] = {&vs.header, nullptr};
StaticImageElement modes_root = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x200,
               .gauge = &faults_modes,
               .next_elements = modes_children,
               .image_flags = 0x1},
};
Element* modes_roots[] = {&modes_root.header, nullptr};

}  // namespace

GaugeHeader faults_gauge = {
    .version = 800,
    .name = "faults",
    .elements = faults_roots,
    .size_mm = 50,
    .gauge_callback = faults_callback,
};

GaugeHeader faults_modes = {
    .version = 800,
    .name = "Autopilot ADIdisplay",
    .elements = modes_roots,
    .size_mm = 50,
};

PANEL_EXPORT ModuleLinkage Linkage = {
    .module_id = MODULE_ID,
    .module_init = module_init,
    .module_deinit = module_deinit,
    .version = 0x800,
    .gauges = {&faults_gauge, &faults_modes, nullptr},
};
