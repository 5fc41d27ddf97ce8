// Image surfaces in memory of their own behave as Cairo's own: every pixel
// zero at first, Cairo's row length, drawable, and gone with the surface.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>

#include "draw/image_memory.h"

namespace {

TEST(ImageMemory, SurfacesSmallAndLargeAreClearAndDrawable) {
  struct Case {
    cairo_format_t format;
    int width;
    int height;
  };
  // Under a megabyte (the heap's), over it (a mapping of their own), and one
  // whose rows Cairo pads.
  const Case cases[] = {{CAIRO_FORMAT_RGB24, 64, 64},
                        {CAIRO_FORMAT_RGB24, 1024, 768},
                        {CAIRO_FORMAT_ARGB32, 700, 700},
                        {CAIRO_FORMAT_A8, 1023, 1500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        panelhost::create_image_surface(c.format, c.width, c.height), cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_format(surface.get()), c.format);
    EXPECT_EQ(cairo_image_surface_get_width(surface.get()), c.width);
    EXPECT_EQ(cairo_image_surface_get_height(surface.get()), c.height);
    const int stride = cairo_image_surface_get_stride(surface.get());
    EXPECT_EQ(stride, cairo_format_stride_for_width(c.format, c.width));
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    ASSERT_NE(data, nullptr);
    std::size_t set = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(stride) * static_cast<std::size_t>(c.height); ++i) {
      set += data[i] != 0 ? 1 : 0;
    }
    EXPECT_EQ(set, 0u);
    // The last pixel takes paint.
    cairo_t* cr = cairo_create(surface.get());
    cairo_rectangle(cr, c.width - 1, c.height - 1, 1, 1);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    const unsigned char* last = data + static_cast<std::size_t>(c.height - 1) * static_cast<std::size_t>(stride) +
                                static_cast<std::size_t>(c.width - 1) * (c.format == CAIRO_FORMAT_A8 ? 1 : 4);
    EXPECT_EQ(last[0], 0xFF);
  }
}

}  // namespace
