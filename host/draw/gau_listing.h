// What `panelhost inspect --resources` and `--exports` print for a `.gau`.
#pragma once

#include <string>

#include "gau/pe_image.h"

namespace panelhost {

// One row per bitmap resource in number order: number (0x....),
// width x height and bit depth, under a heading line. Throws HostError when
// a bitmap cannot be decoded.
std::string format_gau_resources(const PeImage& image);

// The exports (ordinal, name) in ordinal order, then one line per imported
// library: "  DLL: function, function, ...".
std::string format_gau_exports(const PeImage& image);

}  // namespace panelhost
