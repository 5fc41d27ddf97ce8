// Placing gauges: a gauge found by name in its module, its element tree
// walked into views, and for every element but static images the work its
// update does prepared ahead (text buffer, needle scale, slots bound to
// their host variables, the element's shape). Also removing gauges and
// reading the views.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "runtime/panel_records.h"
#include "runtime/text_guard.h"

namespace panelhost {

// Looks the module up by name first, then places the gauge exactly as the overload taking a module
// id does.
GaugeId Panel::place(const std::string& module_name, const std::string& gauge_name) {
  return place(module_by_name(module_name), gauge_name);
}

GaugeId Panel::place(ModuleId module_id, const std::string& gauge_name) {
  LoadedModule& module = loaded(module_id);
  GaugeHeader* header = nullptr;
  // The first header whose name matches wins; headers without a name can never be chosen.
  for (GaugeHeader* candidate : module.info.gauges) {
    if (candidate->name != nullptr && gauge_name == candidate->name) {
      header = candidate;
      break;
    }
  }
  if (header == nullptr) {
    std::string names;
    // Each gauge name is quoted and joined by ", ", a nameless header showing as ''; a module with
    // no gauges reports "(none)".
    for (GaugeHeader* candidate : module.info.gauges) {
      names += std::string(names.empty() ? "" : ", ") + "'" + (candidate->name ? candidate->name : "") + "'";
    }
    throw HostError("module '" + module.info.name + "' has no gauge '" + gauge_name +
                    "'; its gauges are: " + (names.empty() ? "(none)" : names));
  }
  auto gauge = std::make_unique<PlacedGauge>();
  // The counter only goes up, so a removed gauge's id is never handed out again.
  gauge->id = next_gauge_++;
  gauge->module = module_id;
  gauge->header = header;
  gauge->code = module.code.get();
  // A gauge whose code can call the records directly is updated by update_gauge<true>, which calls
  // its callbacks straight from the header; otherwise every call goes through the module code.
  gauge->direct = gauge->code->callable_records();
  const auto tree = element_tree(header);
  // The reserve matches the tree exactly, so emplace_back below never reallocates and each
  // work.view pointer stays valid.
  gauge->views.reserve(tree.size());  // the work records point into it
  for (auto [element, depth] : tree) {
    ElementView& view = gauge->views.emplace_back();
    view.element = element;
    view.depth = depth;
    // Static images get a view but no work record, so updates skip them.
    if (element->kind == STATIC_IMAGE) continue;
    ElementWork& work = gauge->work.emplace_back();
    work.element = element;
    work.view = &view;
    prepare(work, header);
  }
  GaugeId id = gauge->id;
  // Appending keeps updates in placement order.
  update_order_.push_back(gauge.get());
  gauges_.emplace(id, std::move(gauge));
  return id;
}

void Panel::remove(GaugeId id) {
  // Throws for an unknown id before anything changes.
  placed_gauge(id);
  // A press held on this gauge is dropped so later mouse input and repeats do not reach it.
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

// This also runs when an update finds that the element's kind has changed, so the whole record is
// reset, keeping only its element and view.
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
      // Example: max_chars 10 gives (10+1+32+7)/8*8 = 48 bytes, so 6 words. Twice that is
      // allocated: words 0 to 5 go to the callback, and words 6 to 11 hold the copy of the last
      // one. room is then 11.
      work.text = std::make_unique<std::uint64_t[]>(2 * std::size_t{work.text_words});
      std::fill_n(work.text.get(), 2 * work.text_words, GUARD_WORD);
      // Both halves start with a NUL in byte 0 and guard bytes everywhere else.
      work.text[0] = EMPTY_TEXT_WORD;
      work.text[work.text_words] = EMPTY_TEXT_WORD;
      work.room = string->max_chars + 1;
      view->text.clear();
      break;
    }
    default:
      break;
  }
  // Slots are bound last because the shape depends on work.kind, which is set above.
  bind_slots(work);
}

namespace {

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

}  // namespace

// Binds each slot to its token's entry and works out the shape.
void Panel::bind_slots(ElementWork& work) {
  const auto vars = element_slots(work.element);
  std::uint32_t bound = 0;
  for (std::size_t k = 0; k < vars.size(); ++k) {
    ElementWork::Slot& slot = work.slots[k];
    // Token 0 leaves the slot unbound: its entry stays null and it adds no bit.
    slot.token = vars[k] != nullptr ? vars[k]->token : 0;
    if (slot.token != 0) {
      // var_entry makes an entry that is not yet set if the token has none, and entries never
      // move, so this pointer stays valid.
      slot.entry = &var_entry(slot.token)->value;
      // Bit k marks slot k. A moving image with only its y slot bound gives 4 + 2 = 6, and a
      // STRING with slots 0 and 2 bound gives 8 + 5 = 13. The kinds' ranges (0–1, 2–3, 4–7, 8–15)
      // never overlap.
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
    // This is reached only for a kind that changed to static image after the gauge was placed,
    // because static images get no work record when placed.
    case STATIC_IMAGE:
      work.shape = ElementWork::SHAPE_STATIC;
      break;
    default:
      work.shape = ElementWork::SHAPE_UNKNOWN;
      break;
  }
}

}  // namespace panelhost
