// Memory for large pictures, mapped for them alone.
//
// Touching fresh memory is the dearest part of drawing a panel's first
// picture: every page of a new surface costs a fault. Memory mapped here is
// asked of the system in huge pages where it allows them, so that a picture
// costs a few faults instead of hundreds; pages never touched cost nothing.
#pragma once

#include <cairo.h>

#include <cstddef>

namespace panelhost {

// A mapping of at least `bytes` bytes, zero until written, or none (data()
// null) when the system refuses it.
class ImageMemory {
 public:
  ImageMemory() = default;
  explicit ImageMemory(std::size_t bytes);
  ~ImageMemory();
  ImageMemory(ImageMemory&& other) noexcept;
  ImageMemory& operator=(ImageMemory&& other) noexcept;

  unsigned char* data() const { return static_cast<unsigned char*>(start_); }
  std::size_t size() const { return length_; }

 private:
  void* start_ = nullptr;
  std::size_t length_ = 0;
};

// As cairo_image_surface_create: every pixel zero, the surface in an error
// state when it cannot be made. A surface of a megabyte or more lies in an
// ImageMemory of its own; smaller ones share the heap.
cairo_surface_t* create_image_surface(cairo_format_t format, int width, int height);

}  // namespace panelhost
