// The gauges' artwork as the host draws it: bitmaps by resource number.
//
// A module's bitmaps come from one of two places:
//   - a `.gau` file's bitmap resources (the Windows module itself), or
//   - a resource script (`NAME.rc`, lines `ID BITMAP "FILE.bmp"`) whose BMP
//     files lie relative to the script's own folder; the native build puts
//     one beside each native module.
// Pixels are kept as 0x00RRGGBB, rows from the top. Pure black (0, 0, 0) is
// the colour the host leaves transparent when it draws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "draw/dib.h"

namespace panelhost {

class PeImage;

// Each bitmap is checked when it is added (every error a damaged one gives
// comes at load), and its pixels are decoded from the stored bytes the first
// time find() asks for them, on whatever thread: a panel draws only some of its
// modules' bitmaps, and the scene needs only their sizes to lay itself out.
class BitmapSet {
 public:
  BitmapSet();
  ~BitmapSet();
  BitmapSet(BitmapSet&&) noexcept;
  BitmapSet& operator=(BitmapSet&&) noexcept;

  // The bitmap with its pixels; null when the set has no bitmap by this number.
  const Bitmap* find(std::uint32_t id) const;
  // Its width and height, without decoding it.
  std::optional<std::pair<int, int>> size(std::uint32_t id) const;
  // Its pixels written into `out`, a picture of its size whose rows lie
  // `stride` pixels apart (decoded there, not kept). False without the bitmap.
  bool pixels_into(std::uint32_t id, std::uint32_t* out, std::size_t stride) const;
  void add(std::uint32_t id, Bitmap bitmap);
  // Adds a bitmap as a DIB (or a whole `.bmp` file) that check_dib (or
  // check_bmp_file) passed, giving `header`; decoded on first use.
  void add_encoded(std::uint32_t id, const Bitmap& header, std::vector<std::uint8_t> encoded, bool bmp_file);
  std::vector<std::uint32_t> ids() const;
  bool empty() const { return bitmaps_.empty(); }
  // Where the set was read from, for messages.
  std::string origin;

 private:
  struct Entry;
  std::map<std::uint32_t, std::unique_ptr<Entry>> bitmaps_;
};

// Reads a resource script and every BMP it names. Throws HostError naming the
// script, the line and what was expected, or the BMP file that cannot be read.
BitmapSet load_bitmaps_from_rc(const std::filesystem::path& script);

// Reads the bitmap resources of a `.gau` file. Throws HostError with one line
// when the file is missing, damaged or not a 32-bit Windows library.
BitmapSet load_bitmaps_from_gau(const std::filesystem::path& gau);

// The bitmap resources (type 2, by number) of a parsed module, each decoded
// as a DIB. Throws HostError naming the file and the bitmap that is damaged.
BitmapSet bitmaps_from_image(const PeImage& image);

// Finds the bitmaps of a module file: `<dir>/<stem>.gau` when the module is not
// itself one and such a file is present, else `<dir>/<stem>.rc`. Throws
// HostError when neither is there.
BitmapSet find_module_bitmaps(const std::filesystem::path& module_path);

}  // namespace panelhost
