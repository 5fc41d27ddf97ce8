/*
 * Backs large Cairo image surfaces with anonymous mappings aligned to 2 MiB and advised for huge
 * pages. create_image_surface falls back to cairo_image_surface_create when the picture is small,
 * the mapping fails or the surface cannot be made. Otherwise the surface holds the ImageMemory as
 * user data, and cairo calls release to delete it when the surface is destroyed. Moving an
 * ImageMemory hands over the mapping and leaves the source empty, so only one object ever unmaps
 * it.
 */
#include "draw/image_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <memory>
#include <utility>

namespace panelhost {

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
// Below this a surface shares the heap with everything else.
constexpr std::size_t OWN_MEMORY_FROM = std::size_t{1} << 20;

// Cairo tells user data apart by this key's address; its contents are never read.
const cairo_user_data_key_t MEMORY_KEY{};

void release(void* memory) { delete static_cast<ImageMemory*>(memory); }

}  // namespace

ImageMemory::ImageMemory(std::size_t bytes) {
  if (bytes == 0) return;
  // Whole huge pages on a huge-page boundary: map one more and trim the ends.
  const std::size_t length = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  // One extra huge page guarantees an aligned span fits: for 3 MiB, length is 4 MiB and 6 MiB are
  // mapped.
  void* mapped = mmap(nullptr, length + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // On failure start_ stays null, so data() is null and the caller falls back to cairo's own
  // surface.
  if (mapped == MAP_FAILED) return;
  const auto base = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (base + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  // If base lies 0.5 MiB past a boundary, 1.5 MiB are cut from the head here and 0.5 MiB from the
  // tail below.
  if (aligned > base) munmap(mapped, aligned - base);
  const std::uintptr_t end = base + length + HUGE_PAGE;
  if (aligned + length < end) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  start_ = reinterpret_cast<void*>(aligned);
  length_ = length;
  madvise(start_, length_, MADV_HUGEPAGE);  // a hint: refused, the pages are ordinary ones
}

ImageMemory::~ImageMemory() {
  if (start_ != nullptr) munmap(start_, length_);
}

ImageMemory::ImageMemory(ImageMemory&& other) noexcept
    : start_(std::exchange(other.start_, nullptr)), length_(std::exchange(other.length_, 0)) {}

ImageMemory& ImageMemory::operator=(ImageMemory&& other) noexcept {
  if (this != &other) {
    if (start_ != nullptr) munmap(start_, length_);
    start_ = std::exchange(other.start_, nullptr);
    length_ = std::exchange(other.length_, 0);
  }
  return *this;
}

cairo_surface_t* create_image_surface(cairo_format_t format, int width, int height) {
  const int stride = cairo_format_stride_for_width(format, width);
  // A non-positive stride means cairo rejects the width, so cairo makes its own error surface.
  if (stride <= 0 || height <= 0) return cairo_image_surface_create(format, width, height);
  const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  if (bytes < OWN_MEMORY_FROM) return cairo_image_surface_create(format, width, height);
  auto memory = std::make_unique<ImageMemory>(bytes);
  if (memory->data() == nullptr) return cairo_image_surface_create(format, width, height);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(memory->data(), format, width, height, stride);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &MEMORY_KEY, memory.get(), release) != CAIRO_STATUS_SUCCESS) {
    // The surface does not own the memory yet, so the unique_ptr still frees it on return.
    cairo_surface_destroy(surface);
    return cairo_image_surface_create(format, width, height);
  }
  // From here, destroying the surface runs release, which deletes the ImageMemory and unmaps it.
  memory.release();  // the surface's now
  return surface;
}

}  // namespace panelhost
