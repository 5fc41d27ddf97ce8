// libFuzzer harness over the BMP/DIB decoder: the bytes as a whole .bmp file
// and as a bare DIB (as a .gau resource holds it), in every form the decoder
// takes (24-bit, palettes, the run-length forms). Whatever the bytes, decoding
// ends in a picture whose pixels fill width x height, or in an error text;
// checking without decoding (as a module's artwork is read) refuses the same
// bytes with the same text and passes the others with the same header.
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

// The check made at load agrees with the decoding made when first drawn.
void agree(const std::optional<panelhost::Bitmap>& decoded, const std::string& decode_error,
           const std::optional<panelhost::Bitmap>& checked, const std::string& check_error, const char* form) {
  const bool same = decoded ? checked && checked->width == decoded->width && checked->height == decoded->height &&
                                  checked->bit_depth == decoded->bit_depth &&
                                  checked->run_length == decoded->run_length && checked->pixels.empty()
                            : !checked && check_error == decode_error;
  if (!same) {
    std::fprintf(stderr, "%s: decoding says \"%s\", checking says \"%s\"\n", form,
                 decoded ? "decoded" : decode_error.c_str(), checked ? "passed" : check_error.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  std::string error, check_error;
  const auto file = panelhost::decode_bmp_file(bytes, error);
  check(file, error, "file");
  agree(file, error, panelhost::check_bmp_file(bytes, check_error), check_error, "file");
  error.clear();
  check_error.clear();
  const auto dib = panelhost::decode_dib(bytes, error);
  check(dib, error, "dib");
  agree(dib, error, panelhost::check_dib(bytes, check_error), check_error, "dib");
  return 0;
}
