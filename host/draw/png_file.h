// PNG files of Cairo image surfaces, written quickly: no row filter, and a
// deflate of our own that matches each pixel against its left and upper
// neighbours only (draw/png_deflate.h), the rows compressed in strips on
// several threads at once. On the panel's pictures that is about a third of
// the instructions of zlib at its level 2 for files about half as large
// again.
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
