/*
 * Reads the gauge rows of a 32-bit gauge module straight from its PE image, without running it.
 * gau_inventory checks the Linkage and ImportTable exports, then walks the Linkage's
 * null-terminated array of gauge pointers. For each gauge, read_gauge fills a GaugeSummary from
 * the header, the element tree and the mouse-area list. Every read goes through a PeImage accessor
 * along with a description that names what is being read, and any bad structure ends in image.fail
 * with that text.
 */
#include "gau/gau_inventory.h"

#include <algorithm>
#include <set>
#include <utility>

#include "gauge.h"

namespace panelhost {

namespace {

// Field offsets of the records as a 32-bit module lays them out; the static
// asserts of the 32-bit build in gauge.h pin the same numbers.
namespace layout {
// Byte offsets within each record, for pointers 4 bytes wide.
constexpr std::uint32_t POINTER = 4;
constexpr std::uint32_t LINKAGE_GAUGES = 24;
constexpr std::uint32_t LINKAGE_SIZE = 88;
constexpr std::uint32_t IMPORT_ID = 0;
constexpr std::uint32_t GAUGE_VERSION = 0;
constexpr std::uint32_t GAUGE_NAME = 4;
constexpr std::uint32_t GAUGE_ELEMENTS = 8;
constexpr std::uint32_t GAUGE_SIZE_MM = 44;
constexpr std::uint32_t GAUGE_MOUSE_AREAS = 80;
constexpr std::uint32_t GAUGE_CALLBACK = 84;
constexpr std::uint32_t ELEMENT_BITMAP = 4;
constexpr std::uint32_t ELEMENT_NEXT = 40;
constexpr std::uint32_t AREA_SIZE = 44;
constexpr std::uint32_t AREA_BOX = 4;
constexpr std::uint32_t AREA_CURSOR = 20;
constexpr std::uint32_t AREA_HELP_ID = 24;
}  // namespace layout

// The same limits the host applies to a loaded module.
constexpr std::size_t MAX_ELEMENTS = 4096;
constexpr std::size_t MAX_MOUSE_AREAS = 4096;
constexpr std::size_t MAX_GAUGE_NAME = 256;

std::uint32_t field(std::uint32_t record, std::uint32_t offset) { return record + offset; }

// The entries of a null-terminated pointer list, at most `limit` of them.
std::vector<std::uint32_t> pointer_list(const PeImage& image, std::uint32_t list, std::size_t limit,
                                        const std::string& what, const std::string& too_long) {
  std::vector<std::uint32_t> out;
  // The list ends at the first entry for which pointer_at gives nothing. The limit check comes
  // before the push, so exactly `limit` entries pass and one more fails.
  for (std::uint32_t i = 0;; ++i) {
    auto entry = image.pointer_at(field(list, i * layout::POINTER), what);
    if (!entry) return out;
    if (out.size() >= limit) image.fail(too_long);
    out.push_back(*entry);
  }
}

// The element tree in the host's update order, with the host's guards.
std::size_t count_elements(const PeImage& image, std::uint32_t elements, const std::string& gauge_name) {
  const std::string too_large = "the element tree of gauge '" + gauge_name + "' is too large";
  std::vector<std::uint32_t> pending =
      pointer_list(image, elements, MAX_ELEMENTS, "a root element of gauge '" + gauge_name + "'", too_large);
  // Reversing the roots makes back() yield the first root first. The walk is then depth-first in
  // preorder: roots A and B, where A has children C and D, are visited as A C D B.
  std::reverse(pending.begin(), pending.end());
  std::set<std::uint32_t> seen;
  std::size_t count = 0;
  while (!pending.empty()) {
    const std::uint32_t element = pending.back();
    pending.pop_back();
    // A repeated element, from a cycle or from sharing, fails instead of being counted again or
    // looping.
    if (!seen.insert(element).second) {
      image.fail("the element tree of gauge '" + gauge_name + "' reaches one element twice");
    }
    // Checked before the increment, so exactly MAX_ELEMENTS elements are allowed.
    if (count >= MAX_ELEMENTS) image.fail(too_large);
    ++count;
    const std::string what = "the next_elements list of an element of gauge '" + gauge_name + "'";
    // An element with no next_elements pointer is a leaf.
    if (auto next = image.pointer_at(field(element, layout::ELEMENT_NEXT), what)) {
      std::vector<std::uint32_t> children = pointer_list(image, *next, MAX_ELEMENTS, what, too_large);
      // Children are pushed in reverse so that the first child is popped first.
      pending.insert(pending.end(), children.rbegin(), children.rend());
    }
  }
  return count;
}

std::size_t count_mouse_areas(const PeImage& image, std::uint32_t areas, const std::string& gauge_name) {
  for (std::uint32_t i = 0; i < MAX_MOUSE_AREAS; ++i) {
    // Records are 44 bytes apart and their first word is the kind. The count includes the end
    // entry, so an end entry at index 2 gives 3.
    if (image.u32_at(areas + i * layout::AREA_SIZE, "a mouse area of gauge '" + gauge_name + "'") == AREA_END_LIST) {
      return i + 1;
    }
  }
  image.fail("the mouse-area list of gauge '" + gauge_name + "' has no end entry");
}

GaugeSummary read_gauge(const PeImage& image, std::uint32_t gauge, std::size_t index) {
  GaugeSummary row;
  const std::string which = "gauge header " + std::to_string(index + 1);
  // The whole header, up to and including the callback pointer, must lie in the image before any
  // field is read.
  image.bytes_at(gauge, layout::GAUGE_CALLBACK + layout::POINTER, which);
  if (auto name = image.pointer_at(field(gauge, layout::GAUGE_NAME), "the name pointer of " + which)) {
    row.name = image.string_at(*name, MAX_GAUGE_NAME, "the name of " + which);
  }
  // An unnamed gauge is labelled by its 1-based position, e.g. "gauge header 2".
  const std::string label = row.name.empty() ? which : row.name;
  row.version = image.u32_at(field(gauge, layout::GAUGE_VERSION), which);
  row.size_mm = image.u32_at(field(gauge, layout::GAUGE_SIZE_MM), which);
  if (auto elements =
          image.pointer_at(field(gauge, layout::GAUGE_ELEMENTS), "the element list of gauge '" + label + "'")) {
    // The root bitmap is taken from the first entry of the element list.
    if (auto root = image.pointer_at(*elements, "the root element of gauge '" + label + "'")) {
      row.root_bitmap = image.u32_at(field(*root, layout::ELEMENT_BITMAP), "the root element of gauge '" + label + "'");
    }
    row.elements = count_elements(image, *elements, label);
  }
  if (auto areas =
          image.pointer_at(field(gauge, layout::GAUGE_MOUSE_AREAS), "the mouse areas of gauge '" + label + "'")) {
    row.mouse_areas = count_mouse_areas(image, *areas, label);
    // The help id comes only from a first area whose kind is AREA_PARENT.
    if (image.u32_at(*areas, "the first mouse area of gauge '" + label + "'") == AREA_PARENT) {
      row.help_id = image.u32_at(field(*areas, layout::AREA_HELP_ID), "the first mouse area of gauge '" + label + "'");
    }
    const std::string what = "a mouse area of gauge '" + label + "'";
    for (std::size_t i = 0; i < row.mouse_areas; ++i) {
      const std::uint32_t at = *areas + static_cast<std::uint32_t>(i) * layout::AREA_SIZE;
      const auto word = [&](std::uint32_t offset) { return image.u32_at(field(at, offset), what); };
      const auto signed_word = [&](std::uint32_t offset) { return static_cast<std::int32_t>(word(offset)); };
      // The box is four signed words at offsets 4, 8, 12 and 16, and the kind is the raw first
      // word cast to MouseAreaKind.
      row.areas.push_back({.kind = static_cast<MouseAreaKind>(word(0)),
                           .box = {signed_word(layout::AREA_BOX), signed_word(layout::AREA_BOX + 4),
                                   signed_word(layout::AREA_BOX + 8), signed_word(layout::AREA_BOX + 12)},
                           .cursor = signed_word(layout::AREA_CURSOR),
                           .help_id = word(layout::AREA_HELP_ID)});
    }
  }
  // Only the presence of a callback pointer is recorded.
  row.gauge_callback =
      image.pointer_at(field(gauge, layout::GAUGE_CALLBACK), "the gauge callback of '" + label + "'").has_value();
  return row;
}

}  // namespace

std::vector<GaugeSummary> gau_inventory(const PeImage& image) {
  const PeExport* linkage = image.find_export("Linkage");
  const PeExport* imports = image.find_export("ImportTable");
  if (linkage == nullptr || imports == nullptr) {
    image.fail(std::string("not a gauge module: it exports no ") + (linkage == nullptr ? "Linkage" : "ImportTable"));
  }
  // The first word of ImportTable must be IMPORT_PANEL_SERVICES.
  if (image.u32_at(field(imports->rva, layout::IMPORT_ID), "ImportTable") != IMPORT_PANEL_SERVICES) {
    image.fail("not a gauge module: its ImportTable asks for no panel services");
  }
  // The full 88-byte Linkage record must lie in the image before its gauge slots are read.
  image.bytes_at(linkage->rva, layout::LINKAGE_SIZE, "Linkage");
  std::vector<GaugeSummary> rows;
  // The loop reads one slot past MAX_MODULE_GAUGES. A null there ends the list normally, but a
  // pointer there means the module lists too many gauges.
  for (std::uint32_t i = 0; i <= MAX_MODULE_GAUGES; ++i) {
    auto gauge = image.pointer_at(field(linkage->rva, layout::LINKAGE_GAUGES + i * layout::POINTER),
                                  "Linkage gauge " + std::to_string(i + 1));
    if (!gauge) return rows;
    if (i == MAX_MODULE_GAUGES) image.fail("Linkage lists more gauges than a module can hold");
    rows.push_back(read_gauge(image, *gauge, i));
  }
  return rows;
}

std::vector<GaugeSummary> inspect_gau(const std::filesystem::path& path) {
  return gau_inventory(PeImage::read_file(path));
}

}  // namespace panelhost
