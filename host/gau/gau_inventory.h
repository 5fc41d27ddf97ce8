// A `.gau` module's gauge inventory read from the file alone: the same rows
// that `inspect_module` gets by loading a native module, without running any
// of the module's code.
#pragma once

#include <filesystem>
#include <vector>

#include "runtime/inventory.h"
#include "gau/pe_image.h"

namespace panelhost {

// Walks the exported Linkage record, its gauge headers, each gauge's element
// tree and mouse-area list. Every pointer field must be one the relocation
// table lists. Throws HostError "LABEL: what is wrong".
std::vector<GaugeSummary> gau_inventory(const PeImage& image);

// Reads the file and walks it as above.
std::vector<GaugeSummary> inspect_gau(const std::filesystem::path& path);

}  // namespace panelhost
