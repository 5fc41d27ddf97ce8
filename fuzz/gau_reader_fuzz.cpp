// libFuzzer harness over the whole .gau reader: headers, sections,
// relocations, exports, imports, the resource tree, the inventory walk and
// the bitmap decoder. Whatever the bytes, reading must end in a result or in
// one HostError line that names the file; anything else stops the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "draw/bitmaps.h"
#include "gau/gau_inventory.h"
#include "draw/gau_listing.h"
#include "runtime/panel.h"
#include "gau/pe_image.h"

namespace {

constexpr const char* LABEL = "fuzz.gau";

void check_message(const panelhost::HostError& error) {
  const std::string message = error.what();
  if (message.rfind(std::string(LABEL) + ": ", 0) != 0 || message.find('\n') != std::string::npos) {
    std::fprintf(stderr, "malformed error message: %s\n", message.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The same bytes as a bare DIB, as a resource would hand them to the decoder.
  std::string dib_error;
  if (auto bitmap = panelhost::decode_dib(std::span<const std::uint8_t>(data, size), dib_error)) {
    if (bitmap->pixels.size() != static_cast<std::size_t>(bitmap->width) * static_cast<std::size_t>(bitmap->height)) {
      std::abort();
    }
  }
  try {
    const panelhost::PeImage image(std::vector<std::uint8_t>(data, data + size), LABEL);
    try {
      panelhost::gau_inventory(image);
    } catch (const panelhost::HostError& error) {
      check_message(error);
    }
    try {
      panelhost::format_gau_resources(image);
    } catch (const panelhost::HostError& error) {
      check_message(error);
    }
    try {
      if (const auto version = panelhost::read_version_info(image)) version->summary();
    } catch (const panelhost::HostError& error) {
      check_message(error);
    }
    panelhost::format_gau_exports(image);
  } catch (const panelhost::HostError& error) {
    check_message(error);
  } catch (const std::exception& error) {
    // Only HostError may leave the reader (no bad_alloc, no out_of_range).
    std::fprintf(stderr, "unexpected exception: %s\n", error.what());
    std::abort();
  }
  return 0;
}
