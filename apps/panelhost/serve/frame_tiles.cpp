/*
 * Keeps the panel's picture as a grid of 64-pixel tiles for live viewers. A caller draws into
 * canvas() and then calls publish. publish compares the canvas with the shown_ copy and
 * PNG-encodes and base64-encodes only the changed tiles, all outside the lock. Then, under the
 * mutex, it copies those rows into shown_, stamps those tiles with the new frame number and wakes
 * waiters. Viewer threads block in wait_newer, then read through changes_json or whole_png under
 * the same mutex, and close ends every pending and later wait.
 */
#include "frame_tiles.h"

#include <png.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace panelhost::serve {

namespace {

// This is libpng's write callback: it appends each chunk to the std::string registered as the io
// pointer by png_set_write_fn.
void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

// There is nothing to flush, because the output is an in-memory string.
void flush_nothing(png_structp) {}

}  // namespace

std::string encode_png(cairo_surface_t* surface, int x, int y, int width, int height) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // A failed write struct leaves info null too, so the single check below covers both failures.
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("cannot start a PNG");
  }
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
  // libpng reports a write error by jumping back here, which frees both structs and throws.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot write a PNG");
  }
  png_set_write_fn(png, &out, append_bytes, flush_nothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int r = 0; r < height; ++r) {
    // Row r starts stride bytes per surface row down and 4 bytes per pixel across. For x=64, y=128
    // and stride 4096, row 0 begins at 128*4096+256.
    const unsigned char* source = data + static_cast<std::size_t>(y + r) * stride + static_cast<std::size_t>(x) * 4;
    for (int c = 0; c < width; ++c) {
      std::uint32_t pixel;
      // RGB24 keeps each pixel as a native-endian 32-bit word with the top byte unused, so the
      // shifts give red, green and blue whatever the byte order.
      std::memcpy(&pixel, source + static_cast<std::size_t>(c) * 4, 4);
      row[static_cast<std::size_t>(c) * 3] = static_cast<png_byte>(pixel >> 16);
      row[static_cast<std::size_t>(c) * 3 + 1] = static_cast<png_byte>(pixel >> 8);
      row[static_cast<std::size_t>(c) * 3 + 2] = static_cast<png_byte>(pixel);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// This is standard padded base64: every 3 bytes become 4 characters. "Ma" encodes to "TWE=" and
// "M" encodes to "TQ==".
std::string base64(const std::string& bytes) {
  static const char* const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // The loop takes complete triples only. One or two leftover bytes are handled by the padded tail
  // below.
  for (; i + 2 < bytes.size(); i += 3) {
    const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16 |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                              static_cast<unsigned char>(bytes[i + 2]));
    out += ALPHABET[n >> 18];
    out += ALPHABET[(n >> 12) & 63];
    out += ALPHABET[(n >> 6) & 63];
    out += ALPHABET[n & 63];
  }
  if (i < bytes.size()) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16);
    if (i + 1 < bytes.size()) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += ALPHABET[n >> 18];
    out += ALPHABET[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? ALPHABET[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

FrameTiles::FrameTiles(int width, int height)
    : width_(width),
      height_(height),
      canvas_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
      shown_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)) {
  for (int y = 0; y < height; y += TILE) {
    for (int x = 0; x < width; x += TILE) {
      // Tiles on the right and bottom edges are cut to what remains. A width of 150 gives tiles at
      // x 0, 64 and 128 with widths 64, 64 and 22. Each tile starts at version 0 with no PNG.
      tiles_.push_back({x, y, std::min(TILE, width - x), std::min(TILE, height - y), 0, {}});
    }
  }
}

FrameTiles::~FrameTiles() {
  cairo_surface_destroy(canvas_);
  cairo_surface_destroy(shown_);
}

int FrameTiles::publish(std::uint64_t update) {
  cairo_surface_flush(canvas_);
  const unsigned char* now = cairo_image_surface_get_data(canvas_);
  unsigned char* before = cairo_image_surface_get_data(shown_);
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(canvas_));
  // The first publish counts every tile as changed, so each tile is encoded once whatever shown_
  // holds.
  const bool first = frame_ == 0;
  // Which tiles changed, and their new pictures, outside the lock.
  std::vector<std::pair<std::size_t, std::string>> fresh;
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    const Tile& tile = tiles_[i];
    bool differs = first;
    // The scan stops at the first differing row, since one changed row re-encodes the whole tile.
    for (int r = 0; r < tile.height && !differs; ++r) {
      const std::size_t offset = static_cast<std::size_t>(tile.y + r) * stride + static_cast<std::size_t>(tile.x) * 4;
      differs = std::memcmp(now + offset, before + offset, static_cast<std::size_t>(tile.width) * 4) != 0;
    }
    // Encoding runs without the mutex, so viewers reading tiles are not held up by compression.
    // Only publish writes shown_, so reading it unlocked here sees no other writer.
    if (differs) fresh.emplace_back(i, base64(encode_png(canvas_, tile.x, tile.y, tile.width, tile.height)));
  }
  {
    std::lock_guard lock(mutex_);
    ++frame_;
    update_ = update;
    for (auto& [index, png] : fresh) {
      Tile& tile = tiles_[index];
      for (int r = 0; r < tile.height; ++r) {
        const std::size_t offset = static_cast<std::size_t>(tile.y + r) * stride + static_cast<std::size_t>(tile.x) * 4;
        // shown_ takes the changed rows under the lock, so whole_png always encodes a fully
        // published frame.
        std::memcpy(before + offset, now + offset, static_cast<std::size_t>(tile.width) * 4);
      }
      tile.png = std::move(png);
      // Every tile changed in this publish carries the same new frame number.
      tile.version = frame_;
    }
  }
  changed_.notify_all();
  return static_cast<int>(fresh.size());
}

std::uint64_t FrameTiles::wait_newer(std::uint64_t seen, int timeout_ms) const {
  std::unique_lock lock(mutex_);
  // The predicate guards against spurious wakeups. On timeout the current frame is returned, which
  // may still equal seen.
  changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return frame_ > seen || closed_; });
  return frame_;
}

void FrameTiles::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

std::uint64_t FrameTiles::frame() const {
  std::lock_guard lock(mutex_);
  return frame_;
}

std::string FrameTiles::changes_json(std::uint64_t seen) const {
  std::lock_guard lock(mutex_);
  std::string text = "{\"frame\":" + std::to_string(frame_) + ",\"update\":" + std::to_string(update_) +
                     ",\"width\":" + std::to_string(width_) + ",\"height\":" + std::to_string(height_) + ",\"tiles\":[";
  bool comma = false;
  for (const Tile& tile : tiles_) {
    // A viewer that passes 0 receives every tile published at least once, since all carry version
    // 1 or more after the first publish.
    if (tile.version <= seen || tile.png.empty()) continue;
    text += comma ? ",[" : "[";
    // Only x and y are sent, because a tile's size follows from TILE and the frame's width and
    // height.
    text += std::to_string(tile.x) + "," + std::to_string(tile.y) + ",\"" + tile.png + "\"]";
    comma = true;
  }
  return text + "]}";
}

std::string FrameTiles::whole_png() const {
  std::lock_guard lock(mutex_);
  // The PNG is encoded from shown_, not canvas_, so a frame still being drawn is never sent.
  return encode_png(shown_, 0, 0, width_, height_);
}

}  // namespace panelhost::serve
