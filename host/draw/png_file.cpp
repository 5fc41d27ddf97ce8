#include "draw/png_file.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/output_file.h"
#include "runtime/host_error.h"

namespace panelhost {

namespace {

// The rows are compressed in up to this many strips at once, each strip on a
// thread of its own, strips of at least MIN_STRIP_ROWS rows. The strips are
// parts of one zlib stream (each but the last ends on a full flush), so the
// file is an ordinary PNG; how it is cut does not depend on the machine.
constexpr int MAX_STRIPS = 4;
constexpr int MIN_STRIP_ROWS = 32;

// One row of the surface as PNG bytes: RGB, or RGBA with the colours
// un-premultiplied (a loop for each, not a test a pixel).
template <bool ALPHA>
void convert_row(const std::uint32_t* in, int width, std::uint8_t* out) {
  for (int x = 0; x < width; ++x) {
    const std::uint32_t pixel = in[x];
    std::uint32_t r = (pixel >> 16) & 0xFF;
    std::uint32_t g = (pixel >> 8) & 0xFF;
    std::uint32_t b = pixel & 0xFF;
    if constexpr (ALPHA) {
      const std::uint32_t a = pixel >> 24;
      if (a != 0 && a != 255) {
        r = (r * 255 + a / 2) / a;
        g = (g * 255 + a / 2) / a;
        b = (b * 255 + a / 2) / a;
      }
      *out++ = static_cast<std::uint8_t>(r);
      *out++ = static_cast<std::uint8_t>(g);
      *out++ = static_cast<std::uint8_t>(b);
      *out++ = static_cast<std::uint8_t>(a);
    } else {
      *out++ = static_cast<std::uint8_t>(r);
      *out++ = static_cast<std::uint8_t>(g);
      *out++ = static_cast<std::uint8_t>(b);
    }
  }
}

constexpr int DEFLATE_LEVEL = 2;

struct PngInput {
  const unsigned char* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  bool alpha = false;
};

// A compressor (raw deflate) and its output buffer,
// kept from one picture to the next: a fresh one costs its quarter megabyte
// of tables again, in new pages. The buffer is sized for the worst case but
// left uninitialised: a picture compresses to a fraction of it, and only the
// pages written are ever touched.
struct Deflater {
  z_stream z{};
  bool ready = false;
  std::unique_ptr<std::uint8_t[]> out;
  std::size_t capacity = 0;

  // Level 2 with memory level 5: of zlib's settings the fewest instructions
  // for the panel's pictures (callgrind, 1024 x 768 snapshots: 40-42 M
  // against 51-52 M at level 1 with the default memory level 8, which the
  // smaller hash tables and blocks beat, and 3-4 % smaller files). Run-length
  // and Huffman-only strategies, with or without row filters, took more
  // (56-215 M) for files 2.5-11 times larger.
  Deflater() { ready = deflateInit2(&z, DEFLATE_LEVEL, Z_DEFLATED, -15, 5, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~Deflater() {
    if (ready) deflateEnd(&z);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
};

class DeflaterPool {
 public:
  std::unique_ptr<Deflater> take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!spare_.empty()) {
        std::unique_ptr<Deflater> deflater = std::move(spare_.back());
        spare_.pop_back();
        return deflater;
      }
    }
    return std::make_unique<Deflater>();
  }
  // Reset to start a new stream, or let go when it cannot be.
  void give_back(std::unique_ptr<Deflater> deflater) {
    if (!deflater || !deflater->ready || deflateReset(&deflater->z) != Z_OK) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.size() < MAX_SPARE) spare_.push_back(std::move(deflater));
  }

 private:
  static constexpr std::size_t MAX_SPARE = 2 * MAX_STRIPS;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Deflater>> spare_;
};

DeflaterPool& deflaters() {
  static DeflaterPool pool;
  return pool;
}

// Rows [first, last) compressed, each row its filter byte (0, none) and its
// pixels. The first strip starts with the zlib stream's two header bytes,
// the last ends with its checksum.
struct Strip {
  int first = 0;
  int last = 0;
  bool final = false;
  std::unique_ptr<Deflater> deflater;  // its buffer holds the output
  std::size_t size = 0;                // bytes of the output
  uLong adler = 1;
  uLong length = 0;
  bool ok = false;
};

// The zlib stream's header: deflate, 32 KiB window, a fast level (the
// level is only a note for readers of the stream).
constexpr std::uint8_t ZLIB_HEADER[2] = {0x78, 0x5E};

void compress_strip(const PngInput& in, Strip& strip) {
  strip.deflater = deflaters().take();
  if (!strip.deflater->ready) return;
  z_stream& z = strip.deflater->z;
  const std::size_t row_bytes = 1 + static_cast<std::size_t>(in.width) * (in.alpha ? 4 : 3);
  std::vector<std::uint8_t> row(row_bytes);
  row[0] = 0;
  const std::size_t head = strip.first == 0 ? sizeof ZLIB_HEADER : 0;
  const std::size_t capacity =
      head + deflateBound(&z, static_cast<uLong>(row_bytes * static_cast<std::size_t>(strip.last - strip.first))) + 16;
  if (strip.deflater->capacity < capacity) {
    strip.deflater->out.reset(new std::uint8_t[capacity]);
    strip.deflater->capacity = capacity;
  }
  std::uint8_t* out = strip.deflater->out.get();
  std::copy(ZLIB_HEADER, ZLIB_HEADER + head, out);
  z.next_out = out + head;
  z.avail_out = static_cast<uInt>(capacity - head);
  bool ok = true;
  for (int y = strip.first; y < strip.last && ok; ++y) {
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(in.data + static_cast<std::ptrdiff_t>(y) * in.stride);
    if (in.alpha) {
      convert_row<true>(pixels, in.width, row.data() + 1);
    } else {
      convert_row<false>(pixels, in.width, row.data() + 1);
    }
    strip.adler = adler32(strip.adler, row.data(), static_cast<uInt>(row_bytes));
    strip.length += static_cast<uLong>(row_bytes);
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row_bytes);
    const bool end = y + 1 == strip.last;
    const int flush = !end ? Z_NO_FLUSH : strip.final ? Z_FINISH : Z_FULL_FLUSH;
    const int status = deflate(&z, flush);
    ok = (status == Z_OK || status == Z_STREAM_END) && z.avail_in == 0 &&
         (!end || !strip.final || status == Z_STREAM_END);
  }
  strip.size = capacity - z.avail_out;
  strip.ok = ok;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

bool write_chunk(std::FILE* file, const char type[4], const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, 8> head{};
  const auto length = static_cast<std::uint32_t>(size);
  for (std::size_t i = 0; i < 4; ++i) head[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  std::copy(type, type + 4, head.begin() + 4);
  uLong crc = crc32(0, head.data() + 4, 4);
  if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
  std::vector<std::uint8_t> tail;
  put_u32(tail, static_cast<std::uint32_t>(crc));
  return std::fwrite(head.data(), 1, head.size(), file) == head.size() &&
         (size == 0 || std::fwrite(data, 1, size, file) == size) && std::fwrite(tail.data(), 1, 4, file) == 4;
}

// Compresses the strips (all but the first on threads of their own) and writes
// the file: signature, header, one IDAT chunk per strip, end.
bool encode(std::FILE* file, const PngInput& in) {
  const int count = std::clamp(in.height / MIN_STRIP_ROWS, 1, MAX_STRIPS);
  std::vector<Strip> strips(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Strip& strip = strips[static_cast<std::size_t>(i)];
    strip.first = in.height * i / count;
    strip.last = in.height * (i + 1) / count;
    strip.final = i + 1 == count;
  }
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < strips.size(); ++i) {
    try {
      threads.emplace_back([&in, &strip = strips[i]] { compress_strip(in, strip); });
    } catch (const std::system_error&) {
      compress_strip(in, strips[i]);  // no thread to be had: compressed here
    }
  }
  compress_strip(in, strips[0]);
  for (std::thread& thread : threads) thread.join();

  uLong adler = strips[0].adler;
  for (std::size_t i = 1; i < strips.size(); ++i)
    adler = adler32_combine(adler, strips[i].adler, static_cast<z_off_t>(strips[i].length));
  // The stream's checksum after the last strip (its buffer has room for it).
  Strip& last = strips.back();
  if (last.ok) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      last.deflater->out[last.size++] = static_cast<std::uint8_t>(adler >> shift);
    }
  }

  static constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put_u32(header, static_cast<std::uint32_t>(in.width));
  put_u32(header, static_cast<std::uint32_t>(in.height));
  header.insert(header.end(), {8, static_cast<std::uint8_t>(in.alpha ? 6 : 2), 0, 0, 0});
  bool ok = std::fwrite(SIGNATURE, 1, sizeof SIGNATURE, file) == sizeof SIGNATURE &&
            write_chunk(file, "IHDR", header.data(), header.size());
  for (const Strip& strip : strips)
    ok = ok && strip.ok && write_chunk(file, "IDAT", strip.deflater->out.get(), strip.size);
  ok = ok && write_chunk(file, "IEND", nullptr, 0);
  for (Strip& strip : strips) deflaters().give_back(std::move(strip.deflater));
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
  PngInput in;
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
