// PNG files of Cairo image surfaces, written quickly: zlib at its fastest
// level and no row filter, the rows compressed in strips on several threads
// at once. On the panel's pictures (flat colours, few gradients) that is
// about a quarter of the time of the usual settings for files a tenth
// larger, and the strips divide that time again.
#pragma once

#include <cairo.h>

#include <filesystem>

namespace panelhost {

// Writes an RGB24 surface as an 8-bit RGB PNG and an ARGB32 one as 8-bit RGBA
// (colours un-premultiplied); any other format through Cairo's own writer.
// The file appears whole or not at all, by the rules of runtime/output_file.h
// (a device or FIFO is written to, never replaced). Throws HostError naming
// the file and saying why when it cannot be written.
void write_png_file(cairo_surface_t* surface, const std::filesystem::path& path);

}  // namespace panelhost
