// A .gau run by emulation, as the runtime drives it (see runtime/module_code.h).
//
// At load the module's records are read from guest memory in their 32-bit
// layout and copied into native records the runtime reads: Linkage, gauge
// headers, element trees, calibration tables, failure lists and mouse areas.
// Around every call the copies and the guest records are kept in step: before
// an element callback the host's source-variable values and the text buffer
// go to the guest record, after any call the module's changes (image flags,
// positions, bitmaps, slot values, the text) come back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "emu/emulated_module.h"
#include "runtime/module_code.h"

namespace panelhost {

class Panel;

// The slots of an element, by offset in its 32-bit record, with the copy's.
// Read after every call for every element, so kept off the heap.
struct ElementSlots {
  std::array<std::pair<std::uint32_t, SourceVar*>, 3> at{};
  std::size_t count = 0;
  const std::pair<std::uint32_t, SourceVar*>* begin() const { return at.data(); }
  const std::pair<std::uint32_t, SourceVar*>* end() const { return at.data() + count; }
};

class EmulatedCode : public ModuleCode, private GuestServices {
 public:
  EmulatedCode(const std::filesystem::path& path, Panel& panel);
  ~EmulatedCode() override;

  ModuleLinkage* linkage() override { return &linkage_; }
  void module_init() override;
  void module_deinit() override;
  double element_callback(Element* element, bool y, std::span<char> text) override;
  void gauge_callback(GaugeHeader* gauge, std::int32_t service, std::uint32_t extra) override;
  std::int32_t routine(GaugeHeader* gauge, Routine routine, std::uint32_t argument) override;
  std::int32_t mouse_handler(MouseArea* area, PixPoint point, std::uint32_t flags) override;
  void set_control_word(std::uint16_t word) override { module_.set_control_word(word); }

  EmulatedModule& module() { return module_; }

  // The module's state (see GuestState), to put back without a reload. The
  // host's copies of the element records are brought back in step with it,
  // and text buffers allocated in guest memory since are given up.
  GuestState save_state() const { return module_.save_state(); }
  void restore_state(const GuestState& state);

 private:
  struct GuestElement {
    std::uint32_t address = 0;
    std::uint32_t text = 0;  // guest text buffer of a STRING, once allocated
    std::uint32_t text_size = 0;
  };

  double lookup_var(std::uint32_t token) override;
  void trigger_key_event(std::uint32_t event_id, std::int32_t value) override;
  std::int32_t element_list(unsigned entry, std::uint32_t root, std::uint32_t argument) override;

  GaugeHeader* copy_gauge(std::uint32_t address);
  Element** copy_element_list(std::uint32_t address, int depth);
  Element* copy_element(std::uint32_t address, int depth);
  MouseArea* copy_mouse_areas(std::uint32_t address);
  const char* copy_string(std::uint32_t address);
  // Brings the module's changes to every copied element back to the copies.
  void refresh();
  GuestResult call(std::uint32_t function, std::initializer_list<std::uint32_t> arguments);

  Panel& panel_;
  EmulatedModule module_;
  ModuleLinkage linkage_{};
  std::uint32_t linkage_address_ = 0;
  std::deque<GaugeHeader> gauges_;
  std::deque<StaticImageElement> statics_;
  std::deque<NeedleElement> needles_;
  std::deque<StringElement> strings_;
  std::deque<IconElement> icons_;
  std::deque<MovingImageElement> moving_images_;
  std::deque<std::vector<Element*>> element_lists_;
  std::deque<std::vector<NonlinearityPoint>> calibrations_;
  std::deque<std::vector<FailureRecord>> failures_;
  std::deque<std::vector<MouseArea>> mouse_lists_;
  std::deque<std::string> strings_text_;
  std::map<std::uint32_t, Element*> element_at_;
  std::unordered_map<const Element*, GuestElement> guest_of_;
  std::unordered_map<const GaugeHeader*, std::uint32_t> gauge_address_;
  std::unordered_map<const MouseArea*, std::uint32_t> area_address_;
  std::uint32_t point_ = 0;  // guest PixPoint passed to mouse handlers
  // The span of guest memory holding every copied element, read in place.
  std::uint32_t span_begin_ = 0;
  std::uint32_t span_end_ = 0;
  const std::uint8_t* span_ = nullptr;
  // Each copied element, where its record lies in the span and its slots.
  struct RefreshEntry {
    std::uint32_t offset;
    Element* element;
    ElementSlots slots;
  };
  std::vector<RefreshEntry> refresh_entries_;
};

}  // namespace panelhost
