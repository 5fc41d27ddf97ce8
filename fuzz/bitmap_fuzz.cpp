// libFuzzer harness over the BMP/DIB decoder: the bytes as a whole .bmp file
// and as a bare DIB (as a .gau resource holds it), in every form the decoder
// takes (24-bit, palettes, the run-length forms). Whatever the bytes, decoding
// ends in a picture whose pixels fill width x height, or in an error text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "draw/bitmaps.h"

namespace {

void check(const std::optional<panelhost::Bitmap>& bitmap, const std::string& error, const char* form) {
  if (!bitmap) {
    if (error.empty() || error.find('\n') != std::string::npos) {
      std::fprintf(stderr, "%s: refused with a malformed error \"%s\"\n", form, error.c_str());
      std::abort();
    }
    return;
  }
  if (bitmap->width <= 0 || bitmap->height <= 0 ||
      bitmap->pixels.size() != static_cast<std::size_t>(bitmap->width) * static_cast<std::size_t>(bitmap->height)) {
    std::fprintf(stderr, "%s: %d x %d with %zu pixels\n", form, bitmap->width, bitmap->height, bitmap->pixels.size());
    std::abort();
  }
  for (std::uint32_t pixel : bitmap->pixels) {
    if (pixel > 0xFFFFFF) {
      std::fprintf(stderr, "%s: pixel 0x%X beyond 0x00RRGGBB\n", form, pixel);
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  std::string error;
  check(panelhost::decode_bmp_file(bytes, error), error, "file");
  error.clear();
  check(panelhost::decode_dib(bytes, error), error, "dib");
  return 0;
}
