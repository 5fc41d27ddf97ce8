/*
 * Builds the text listings for a `.gau`. One is a column-aligned table of its bitmap resources,
 * built as rows of three cells and padded by the widest cell in each column. The other lists the
 * exports sorted by ordinal, then each imported library with its functions.
 */
#include "draw/gau_listing.h"

#include <algorithm>
#include <array>
#include <vector>

#include "draw/bitmaps.h"

namespace panelhost {

std::string format_gau_resources(const PeImage& image) {
  // Every bitmap is checked here, so a damaged one throws before anything is printed.
  const BitmapSet bitmaps = bitmaps_from_image(image);
  if (bitmaps.empty()) return image.label() + " has no bitmap resources\n";
  using Row = std::array<std::string, 3>;
  std::vector<Row> table{{"bitmap", "width x height", "bits"}};
  for (std::uint32_t id : bitmaps.ids()) {
    // ids() comes from the same set, so find() does not return null here. It decodes the pixels,
    // though only size and depth are shown.
    const Bitmap& b = *bitmaps.find(id);
    table.push_back(
        {hex32(id, 4), std::to_string(b.width) + " x " + std::to_string(b.height), std::to_string(b.bit_depth)});
  }
  // The widest cell per column, the heading included.
  std::array<std::size_t, 3> widths{};
  for (const Row& row : table) {
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string out;
  for (const Row& row : table) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      out += row[c];
      // Each cell gets two spaces beyond the widest in its column, and the last column gets none:
      // "bitmap" at width 6 is followed by 2 spaces.
      if (c + 1 < row.size()) out += std::string(widths[c] - row[c].size() + 2, ' ');
    }
    out += "\n";
  }
  return out;
}

std::string format_gau_exports(const PeImage& image) {
  std::vector<PeExport> exports = image.exports();
  // Exports without a name are still listed, by ordinal.
  std::sort(exports.begin(), exports.end(), [](const PeExport& a, const PeExport& b) { return a.ordinal < b.ordinal; });
  std::string out = "exports (ordinal, name):\n";
  for (const PeExport& e : exports) {
    out += "  " + std::to_string(e.ordinal) + "  " + (e.name.empty() ? "(by ordinal only)" : e.name) + "\n";
  }
  out += "imports:\n";
  for (const PeImport& import : image.imports()) {
    out += "  " + import.dll + ":";
    // The first function follows a space and the rest follow commas.
    for (std::size_t i = 0; i < import.functions.size(); ++i) out += (i == 0 ? " " : ", ") + import.functions[i];
    out += "\n";
  }
  return out;
}

}  // namespace panelhost
