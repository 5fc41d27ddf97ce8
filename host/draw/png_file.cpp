#include "draw/png_file.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "draw/png_deflate.h"
#include "runtime/output_file.h"
#include "runtime/host_error.h"

namespace panelhost {

namespace {

// The rows are compressed in up to this many strips at once, each strip on a
// thread of its own, strips of at least MIN_STRIP_ROWS rows. The strips are
// parts of one deflate stream (draw/png_deflate.h), so the file is an
// ordinary PNG; how it is cut does not depend on the machine.
constexpr int MAX_STRIPS = 4;
constexpr int MIN_STRIP_ROWS = 32;

// Work spaces of the compression with their output, kept from one picture
// to the next: fresh ones cost their pages again.
struct StripSpace {
  PngDeflater deflater;
};

class StripSpaces {
 public:
  std::unique_ptr<StripSpace> take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!spare_.empty()) {
        std::unique_ptr<StripSpace> space = std::move(spare_.back());
        spare_.pop_back();
        return space;
      }
    }
    return std::make_unique<StripSpace>();
  }
  void give_back(std::unique_ptr<StripSpace> space) {
    if (!space) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.size() < MAX_SPARE) spare_.push_back(std::move(space));
  }

 private:
  static constexpr std::size_t MAX_SPARE = 2 * MAX_STRIPS;
  std::mutex mutex_;
  std::vector<std::unique_ptr<StripSpace>> spare_;
};

StripSpaces& strip_spaces() {
  static StripSpaces spaces;
  return spaces;
}

// Rows [first, last) compressed. The first strip starts with the zlib
// stream's two header bytes, the last ends with its checksum.
struct Strip {
  int first = 0;
  int last = 0;
  bool final = false;
  std::unique_ptr<StripSpace> space;  // its deflater holds the output
  uLong adler = 1;
  uLong length = 0;
  bool ok = false;
};

// The zlib stream's header: deflate, 32 KiB window, a fast level (the
// level is only a note for readers of the stream).
constexpr std::uint8_t ZLIB_HEADER[2] = {0x78, 0x5E};

void compress_strip(const PngPixels& in, Strip& strip) {
  try {
    strip.space = strip_spaces().take();
    strip.adler = strip.space->deflater.compress(in, strip.first, strip.last, strip.final);
    strip.length = static_cast<uLong>((1 + static_cast<std::size_t>(in.width) * (in.alpha ? 4 : 3)) *
                                      static_cast<std::size_t>(strip.last - strip.first));
    strip.ok = true;
  } catch (const std::bad_alloc&) {
    strip.ok = false;  // the picture could not be compressed, which is said
  }
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A chunk whose data are the pieces one after another.
bool write_chunk(std::FILE* file, const char type[4],
                 std::initializer_list<std::pair<const std::uint8_t*, std::size_t>> pieces) {
  std::size_t size = 0;
  for (const auto& piece : pieces) size += piece.second;
  std::array<std::uint8_t, 8> head{};
  const auto length = static_cast<std::uint32_t>(size);
  for (int i = 0; i < 4; ++i) head[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  std::copy(type, type + 4, head.begin() + 4);
  uLong crc = crc32(0, head.data() + 4, 4);
  bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size();
  for (const auto& [data, bytes] : pieces) {
    if (bytes == 0) continue;
    crc = crc32(crc, data, static_cast<uInt>(bytes));
    ok = ok && std::fwrite(data, 1, bytes, file) == bytes;
  }
  std::vector<std::uint8_t> tail;
  put_u32(tail, static_cast<std::uint32_t>(crc));
  return ok && std::fwrite(tail.data(), 1, 4, file) == 4;
}

bool write_chunk(std::FILE* file, const char type[4], const std::uint8_t* data, std::size_t size) {
  return write_chunk(file, type, {{data, size}});
}

// Compresses the strips (all but the first on threads of their own) and writes
// the file: signature, header, one IDAT chunk per strip, end.
bool encode(std::FILE* file, const PngPixels& in) {
  const int count = std::clamp(in.height / MIN_STRIP_ROWS, 1, MAX_STRIPS);
  std::vector<Strip> strips(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    strips[i].first = in.height * i / count;
    strips[i].last = in.height * (i + 1) / count;
    strips[i].final = i + 1 == count;
  }
  std::vector<std::thread> threads;
  for (int i = 1; i < count; ++i) {
    try {
      threads.emplace_back([&in, &strip = strips[i]] { compress_strip(in, strip); });
    } catch (const std::system_error&) {
      compress_strip(in, strips[i]);  // no thread to be had: compressed here
    }
  }
  compress_strip(in, strips[0]);
  for (std::thread& thread : threads) thread.join();

  uLong adler = strips[0].adler;
  for (int i = 1; i < count; ++i)
    adler = adler32_combine(adler, strips[i].adler, static_cast<z_off_t>(strips[i].length));
  // The stream's header before the first strip, its checksum after the last.
  std::uint8_t checksum[4];
  for (int i = 0; i < 4; ++i) checksum[i] = static_cast<std::uint8_t>(adler >> (24 - 8 * i));

  static constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put_u32(header, static_cast<std::uint32_t>(in.width));
  put_u32(header, static_cast<std::uint32_t>(in.height));
  header.insert(header.end(), {8, static_cast<std::uint8_t>(in.alpha ? 6 : 2), 0, 0, 0});
  bool ok = std::fwrite(SIGNATURE, 1, sizeof SIGNATURE, file) == sizeof SIGNATURE &&
            write_chunk(file, "IHDR", header.data(), header.size());
  for (std::size_t i = 0; i < strips.size(); ++i) {
    const Strip& strip = strips[i];
    ok = ok && strip.ok &&
         write_chunk(file, "IDAT",
                     {{ZLIB_HEADER, i == 0 ? sizeof ZLIB_HEADER : 0},
                      {strip.space->deflater.output(), strip.space->deflater.output_size()},
                      {checksum, strip.final ? sizeof checksum : 0}});
  }
  ok = ok && write_chunk(file, "IEND", nullptr, 0);
  for (Strip& strip : strips) strip_spaces().give_back(std::move(strip.space));
  return ok;
}

}  // namespace

void write_png_file(cairo_surface_t* surface, const std::filesystem::path& path) {
  cairo_surface_flush(surface);
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  auto cannot = [&](const std::string& reason) {
    return HostError("cannot write picture '" + path.string() + "': " + reason);
  };
  if (path.has_parent_path()) {
    if (const std::string why = make_folders(path.parent_path()); !why.empty()) throw cannot(why);
  }
  if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) {
    write_file_atomically(
        path,
        [&](const std::filesystem::path& temporary) {
          std::FILE* file = std::fopen(temporary.c_str(), "wb");
          if (file == nullptr) throw cannot(write_failure_reason(errno, path));
          struct Sink {
            std::FILE* file;
            int error = 0;
          } sink{file};
          const cairo_status_t status = cairo_surface_write_to_png_stream(
              surface,
              [](void* closure, const unsigned char* data, unsigned int length) {
                auto* to = static_cast<Sink*>(closure);
                if (std::fwrite(data, 1, length, to->file) == length) return CAIRO_STATUS_SUCCESS;
                to->error = errno;
                return CAIRO_STATUS_WRITE_ERROR;
              },
              &sink);
          if (std::fclose(file) != 0 && sink.error == 0) sink.error = errno;
          if (sink.error != 0) throw cannot(write_failure_reason(sink.error, path));
          if (status != CAIRO_STATUS_SUCCESS) throw cannot(cairo_status_to_string(status));
        },
        "picture");
    return;
  }
  PngPixels in;
  in.data = cairo_image_surface_get_data(surface);
  in.width = cairo_image_surface_get_width(surface);
  in.height = cairo_image_surface_get_height(surface);
  in.stride = cairo_image_surface_get_stride(surface);
  in.alpha = format == CAIRO_FORMAT_ARGB32;
  if (in.data == nullptr || in.width <= 0 || in.height <= 0) throw cannot("the picture is empty");
  write_file_atomically(
      path,
      [&](const std::filesystem::path& temporary) {
        std::FILE* file = std::fopen(temporary.c_str(), "wb");
        if (file == nullptr) throw cannot(write_failure_reason(errno, path));
        errno = 0;
        const bool encoded = encode(file, in);
        int error = encoded ? 0 : errno;
        if (std::fclose(file) != 0 && error == 0) error = errno;
        if (error != 0) throw cannot(write_failure_reason(error, path));
        if (!encoded) throw cannot("the picture could not be compressed");
      },
      "picture");
}

}  // namespace panelhost
