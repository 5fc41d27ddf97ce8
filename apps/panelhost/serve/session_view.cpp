// What the live session shows: its picture, drawn again only where a gauge
// changed, and its JSON (the state the inspector reads, and per gauge its
// elements and mouse areas).
#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "event_names.h"
#include "live_session.h"
#include "runtime/meanings.h"
#include "session_text.h"

namespace panelhost::serve {

namespace {

using nlohmann::json;

// Event kinds listed in the state, newest change first.
constexpr std::size_t MAX_LISTED_KINDS = 1000;

// JSON has no NaN or infinity: those travel as null.
json number(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

}  // namespace

namespace {

// What a gauge shows, folded into one number: every element's value, text,
// image flags and needle angle.
std::uint64_t gauge_signature(const Panel& panel, GaugeId gauge) {
  // Each field's raw bytes are folded in one byte at a time: xor, then multiply. Order matters,
  // and doubles are compared by their bits, so 0.0 and -0.0 give different signatures.
  std::uint64_t hash = 1469598103934665603ull;
  auto mix = [&](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  };
  for (const ElementView& view : panel.elements(gauge)) {
    mix(&view.value, sizeof view.value);
    mix(&view.value_y, sizeof view.value_y);
    mix(&view.needle_angle, sizeof view.needle_angle);
    const std::uint32_t flags = view.image_flags();
    mix(&flags, sizeof flags);
    mix(view.text.data(), view.text.size());
    // A zero byte after each text marks where it ends, so two different texts of other lengths
    // cannot line up into the same bytes.
    mix("", 1);
    mix(&view.failure, sizeof view.failure);
  }
  return hash;
}

}  // namespace

// Drawing runs under the session lock, so the scene cannot change mid-frame.
void LiveSession::draw(cairo_surface_t* surface) {
  cairo_t* cr = cairo_create(surface);
  {
    std::lock_guard lock(mutex_);
    // Only the gauges whose elements changed are drawn again: the panel
    // within their rectangles, background and every gauge there, from
    // scratch. The first frame is drawn whole.
    const auto& gauges = scene_->gauges();
    // A gauge count that differs from the stored one, as on the first frame when nothing is
    // stored, forces a full redraw.
    const bool whole = signatures_.size() != gauges.size();
    signatures_.resize(gauges.size());
    for (std::size_t i = 0; i < gauges.size(); ++i) {
      const std::uint64_t signature = gauge_signature(scene_->panel(), gauges[i].id);
      if (whole || signature != signatures_[i]) {
        const PanelRect& r = gauges[i].rect;
        // The rectangle is widened to whole pixels: x=10.4 with width 5.2 gives left 10 and width
        // ceil(15.6)-10 = 6.
        const double left = std::floor(r.x), top = std::floor(r.y);
        cairo_rectangle(cr, left, top, std::ceil(r.x + r.width) - left, std::ceil(r.y + r.height) - top);
      }
      // The signature is stored even for gauges that were not redrawn, so the next frame compares
      // against the current one.
      signatures_[i] = signature;
    }
    if (whole) {
      // The rectangles built above are thrown away and the whole surface is drawn without a clip.
      cairo_reset_clip(cr);
      cairo_new_path(cr);
      scene_->draw(cr);
    } else if (cairo_has_current_point(cr)) {
      cairo_clip(cr);
      scene_->draw(cr);
    }
  }
  cairo_destroy(cr);
  // Flushing ends cairo's drawing on the surface before other code reads its pixels.
  cairo_surface_flush(surface);
}

std::uint64_t LiveSession::update_count() const {
  std::lock_guard lock(mutex_);
  return scene_->panel().update_count();
}

// Events are listed newest first, up to max_events. Ids in `hide` are skipped and do not count
// toward that limit.
std::string LiveSession::state_json(std::size_t max_events, const std::vector<std::uint32_t>& hide) const {
  std::lock_guard lock(mutex_);
  const Panel& panel = scene_->panel();
  json state;
  state["update"] = panel.update_count();
  // Time is the update count divided by the model's updates per second.
  state["time_s"] = static_cast<double>(panel.update_count()) / aircraft::UPDATES_PER_SECOND;
  state["paused"] = paused_;
  state["speed"] = speed_;
  state["recording"] = record_from_.has_value();
  state["log_full"] = log_full_at_.has_value();
  state["stopped"] = stopped_ ? json(*stopped_) : json(nullptr);
  state["model"] = model_->enabled();
  state["width"] = width_;
  state["height"] = height_;
  json variables = json::object();
  for (const VariableInfo& info : inspected_variables()) {
    variables[hex(info.token)] = {
        {"name", info.name}, {"value", number(panel.var(info.token))}, {"min", info.minimum}, {"max", info.maximum}};
  }
  state["variables"] = variables;
  json events = json::array();
  const auto& all = panel.key_events();
  for (auto it = all.rbegin(); it != all.rend() && events.size() < max_events; ++it) {
    if (std::find(hide.begin(), hide.end(), it->id) != hide.end()) continue;
    events.push_back(
        {{"id", hex(it->id)}, {"name", flight::key_event_name(it->id)}, {"value", it->value}, {"update", it->update}});
  }
  state["events"] = events;
  state["event_count"] = panel.key_event_count();  // every event sent, not only those the panel keeps
  // Each event id once, the one whose value changed last first.
  json kind_list = json::array();
  for (const auto& [id, listed] : kinds_.newest_first(MAX_LISTED_KINDS)) {
    const EventKind& kind = *listed;
    kind_list.push_back({{"id", hex(id)},
                         {"name", flight::key_event_name(id)},
                         {"count", kind.count},
                         {"last", kind.last},
                         {"last_update", kind.last_update},
                         {"changed_update", kind.changed_update}});
  }
  state["event_kinds"] = kind_list;
  state["event_kinds_total"] = kinds_.size();
  if (press_view_) {
    json sent = json::array();
    for (const PressKind& kind : press_view_->kinds) {
      // Event kinds the last press never sent are left out of its list.
      if (kind.count == 0) continue;
      sent.push_back({{"id", hex(kind.id)},
                      {"name", flight::key_event_name(kind.id)},
                      {"count", kind.count},
                      {"last", kind.last},
                      {"from_input", kind.from_input},
                      {"background", kind.background}});
    }
    state["last_press"] = {{"update", press_view_->update},
                           {"point", press_view_->point},
                           {"gauge", press_view_->gauge},
                           {"taken", press_view_->taken},
                           {"open", press_view_->open},
                           {"total", press_view_->total},
                           {"events", sent}};
  } else {
    state["last_press"] = nullptr;
  }
  json owned = json::array();
  for (std::uint32_t token : aircraft::AircraftModel::written_tokens()) owned.push_back(hex(token));
  state["model_tokens"] = owned;
  if (player_) {
    state["scenario"] = {{"status", player_->status},     {"line", player_->next},     {"lines", player_->lines.size()},
                         {"run_left", player_->run_left}, {"checks", player_->checks}, {"failures", player_->failures}};
  } else {
    state["scenario"] = nullptr;
  }
  json plane = json::object();
  for (const auto& [name, value] : model_->sample()) plane[name] = number(value);
  // The attitude is shown, not recorded: it stays out of the sampled row (the flights' columns).
  plane["heading_deg"] = number(model_->state().attitude.heading_deg);
  plane["pitch_deg"] = number(aircraft::pitch_deg(model_->state()));
  state["aircraft"] = plane;
  state["light"] = std::string(light_meaning(scene_->light()).name);
  json failures = json::array();
  for (std::uint32_t key : panel.failed_keys()) {
    const FailureKeyMeaning* meaning = failure_key_meaning(key);
    failures.push_back({{"key", hex(key)}, {"system", meaning != nullptr ? std::string(meaning->system) : ""}});
  }
  state["failures"] = failures;
  // The replace handler puts replacement characters in place of invalid UTF-8 in names or texts,
  // so the dump does not throw.
  return state.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

// The mouse areas of a placed gauge that have a handler, with their
// rectangles in panel pixels, their cursors (as CSS cursors) and help texts: a parent's box is relative to the parent
// around it (a parent of size 0 x 0 stands for all of what holds it), a child's to its parent, as the panel tests a
// press.
json mouse_areas_json(const SceneGauge& gauge, const GaugeHeader* header) {
  json list = json::array();
  const MouseArea* areas = header != nullptr ? header->mouse_areas : nullptr;
  if (areas == nullptr) return list;
  // The gauge's size in its own units, before scaling, is the outermost box every area is measured
  // from.
  const double own_width = gauge.rect.width / gauge.scale_x, own_height = gauge.rect.height / gauge.scale_y;
  struct Box {
    double x, y, width, height;
  };
  // The stack of parent boxes never loses this root box, because an end-parent entry pops only
  // while more than one box remains.
  std::vector<Box> parents{{0, 0, own_width, own_height}};
  const std::size_t count = mouse_area_count(areas);
  for (std::size_t i = 0; i < count; ++i) {
    const MouseArea& area = areas[i];
    const Box& outer = parents.back();
    const bool zero = area.box.x == 0 && area.box.y == 0 && area.box.width == 0 && area.box.height == 0;
    // A parent of 0 × 0 at 0,0 takes its outer box whole. Any other area is offset from the
    // innermost open parent.
    const Box box = zero && area.kind == AREA_PARENT
                        ? outer
                        : Box{outer.x + area.box.x, outer.y + area.box.y, static_cast<double>(area.box.width),
                              static_cast<double>(area.box.height)};
    if (area.kind == AREA_PARENT) parents.push_back(box);
    if (area.kind == AREA_END_PARENT && parents.size() > 1) parents.pop_back();
    // Only child areas with a handler and a positive size are listed. Parent and end-parent
    // entries only shape the boxes.
    if (area.kind != AREA_CHILD || area.handler == nullptr || box.width <= 0 || box.height <= 0) continue;
    const CursorMeaning* cursor = cursor_meaning(area.cursor);
    json entry = {{"gauge", gauge.name},
                  {"entry", i + 1},
                  {"kind", "child"},
                  {"cursor", cursor != nullptr ? std::string(cursor->css) : "default"},
                  {"help", std::string(area_help(areas, i))},
                  {"rect",
                   {gauge.rect.x + box.x * gauge.scale_x, gauge.rect.y + box.y * gauge.scale_y,
                    box.width * gauge.scale_x, box.height * gauge.scale_y}},
                  {"repeat", (area.trigger_flags & TRIGGER_REPEAT) != 0},
                  {"drag", (area.trigger_flags & TRIGGER_DRAG) != 0}};
    // Areas with event id 0 are listed without event fields.
    if (area.event_id != 0) {
      entry["event"] = hex(area.event_id);
      entry["event_name"] = flight::key_event_name(area.event_id);
    }
    list.push_back(entry);
  }
  return list;
}

}  // namespace

std::string LiveSession::elements_json() const {
  std::lock_guard lock(mutex_);
  // Element kinds not in this map are listed as "?".
  static const std::map<std::uint32_t, const char*> kinds = {
      {STATIC_IMAGE, "image"}, {NEEDLE, "needle"}, {STRING, "string"}, {ICON, "icon"}, {MOVING_IMAGE, "moving"}};
  json gauges = json::array();
  for (const SceneGauge& gauge : scene_->gauges()) {
    json elements = json::array();
    // The index is the element's position in the gauge's element list, counting hidden ones.
    std::size_t index = 0;
    for (const ElementView& view : scene_->panel().elements(gauge.id)) {
      auto kind = kinds.find(view.element->kind);
      elements.push_back(
          {{"index", index++},
           {"kind", kind == kinds.end() ? "?" : kind->second},
           {"bitmap", view.element->bitmap_id == NO_BITMAP ? json(nullptr) : json(view.element->bitmap_id)},
           {"position", {view.element->position.x, view.element->position.y}},
           {"depth", view.depth},
           {"value", number(view.value)},
           {"text", view.text},
           {"flags", hex(view.image_flags())},
           {"hidden", view.hidden()},
           {"failure", static_cast<int>(view.failure)}});
    }
    gauges.push_back({{"module", gauge.module},
                      {"name", gauge.name},
                      {"rect", {gauge.rect.x, gauge.rect.y, gauge.rect.width, gauge.rect.height}},
                      {"scale", {gauge.scale_x, gauge.scale_y}},
                      {"areas", mouse_areas_json(gauge, scene_->panel().header(gauge.id))},
                      {"elements", elements}});
  }
  return gauges.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace panelhost::serve
