// The live picture of the panel, cut into square tiles. Each new frame is
// compared with the last tile by tile; a tile that changed is encoded again
// as PNG (zlib's fastest level, no row filter: a few milliseconds for the
// whole panel, a fraction of one for the tiles a needle crosses) and takes
// the frame's number as its version. A viewer that last saw frame N is sent
// the tiles whose version is above N, whatever it missed in between, so a
// slow viewer skips frames instead of queueing them.
#pragma once

#include <cairo.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace panelhost::serve {

// PNG of a rectangle of an RGB24 Cairo surface.
std::string encode_png(cairo_surface_t* surface, int x, int y, int width, int height);

struct Tile {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::uint64_t version = 0;  // frame number of its last change
  std::string png;            // base64 of its PNG
};

class FrameTiles {
 public:
  static constexpr int TILE = 64;

  FrameTiles(int width, int height);
  ~FrameTiles();
  FrameTiles(const FrameTiles&) = delete;
  FrameTiles& operator=(const FrameTiles&) = delete;

  // The surface the next frame is drawn into (RGB24, width x height).
  cairo_surface_t* canvas() { return canvas_; }
  // Compares the canvas with the last frame, encodes the tiles that changed
  // and publishes the frame. Returns the number of tiles that changed.
  int publish(std::uint64_t update);

  // Waits up to timeout_ms for a frame newer than `seen` (not at all once
  // closed). Returns the newest frame's number (== seen when none came).
  std::uint64_t wait_newer(std::uint64_t seen, int timeout_ms) const;
  // The tiles changed after frame `seen` as one JSON object:
  // {"frame":N,"update":U,"width":W,"height":H,"tiles":[[x,y,"base64 png"],...]}.
  std::string changes_json(std::uint64_t seen) const;
  // The whole last frame as PNG.
  std::string whole_png() const;
  std::uint64_t frame() const;
  // Wakes every waiter, and ends every wait from now on (shutting down).
  void close();

 private:
  int width_;
  int height_;
  cairo_surface_t* canvas_;
  cairo_surface_t* shown_;  // the last published frame
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::uint64_t frame_ = 0;
  bool closed_ = false;
  std::uint64_t update_ = 0;
  std::vector<Tile> tiles_;
};

std::string base64(const std::string& bytes);

}  // namespace panelhost::serve
