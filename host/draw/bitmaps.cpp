#include "draw/bitmaps.h"

#include "runtime/input_file.h"
#include "runtime/panel.h"
#include "draw/resource_script.h"
#include "gau/pe_image.h"

namespace panelhost {

namespace {

std::uint32_t read_u32(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
         static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

std::uint16_t read_u16(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}

// Largest picture we accept; no gauge bitmap comes near it, and it keeps a
// damaged header from asking for gigabytes.
constexpr std::int64_t MAX_DIMENSION = 8192;

}  // namespace

const Bitmap* BitmapSet::find(std::uint32_t id) const {
  auto it = bitmaps_.find(id);
  return it == bitmaps_.end() ? nullptr : &it->second;
}

void BitmapSet::add(std::uint32_t id, Bitmap bitmap) { bitmaps_[id] = std::move(bitmap); }

std::vector<std::uint32_t> BitmapSet::ids() const {
  std::vector<std::uint32_t> out;
  for (const auto& [id, bitmap] : bitmaps_) out.push_back(id);
  return out;
}

std::optional<Bitmap> decode_dib(std::span<const std::uint8_t> d, std::string& error) {
  if (d.size() < 40) {
    error = "bitmap header is cut short";
    return std::nullopt;
  }
  const std::uint32_t header_size = read_u32(d, 0);
  if (header_size < 40 || header_size > d.size()) {
    error = "bitmap header size " + std::to_string(header_size) + " is not a bitmap info header";
    return std::nullopt;
  }
  const auto width = static_cast<std::int32_t>(read_u32(d, 4));
  const auto raw_height = static_cast<std::int32_t>(read_u32(d, 8));
  const std::uint16_t planes = read_u16(d, 12);
  const std::uint16_t bits = read_u16(d, 14);
  const std::uint32_t compression = read_u32(d, 16);
  const std::uint32_t colours_used = read_u32(d, 32);
  const bool top_down = raw_height < 0;
  const std::int64_t height = top_down ? -static_cast<std::int64_t>(raw_height) : raw_height;
  if (width <= 0 || height <= 0 || width > MAX_DIMENSION || height > MAX_DIMENSION) {
    error = "bitmap size " + std::to_string(width) + " x " + std::to_string(raw_height) + " is out of range";
    return std::nullopt;
  }
  if (planes != 1) {
    error = "bitmap has " + std::to_string(planes) + " planes, expected 1";
    return std::nullopt;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    error = "bitmap depth " + std::to_string(bits) + " is not supported";
    return std::nullopt;
  }
  // BI_RGB only; BI_BITFIELDS is accepted for 16 and 32 bits when the masks
  // are the usual ones (we read the plain layout either way).
  if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32))) {
    error = "compressed bitmaps (method " + std::to_string(compression) + ") are not supported";
    return std::nullopt;
  }
  std::size_t offset = header_size;
  if (compression == 3 && header_size == 40) offset += 12;  // the three masks follow the header
  std::vector<std::uint32_t> palette;
  if (bits <= 8) {
    const std::uint32_t max_colours = 1u << bits;
    const std::uint32_t count = colours_used == 0 ? max_colours : colours_used;
    if (count > max_colours) {
      error = "bitmap colour table has " + std::to_string(count) + " entries, at most " + std::to_string(max_colours) +
              " expected";
      return std::nullopt;
    }
    if (offset + std::size_t{count} * 4 > d.size()) {
      error = "bitmap colour table is cut short";
      return std::nullopt;
    }
    for (std::uint32_t i = 0; i < count; ++i) palette.push_back(read_u32(d, offset + i * 4) & 0xFFFFFF);
    offset += std::size_t{count} * 4;
  }
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  const std::size_t stride = ((w * bits + 31) / 32) * 4;
  if (offset > d.size() || (d.size() - offset) / stride < h) {
    error = "bitmap pixels are cut short (" + std::to_string(w) + " x " + std::to_string(h) + " at " +
            std::to_string(bits) + " bits needs " + std::to_string(stride * h) + " bytes)";
    return std::nullopt;
  }
  Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = static_cast<int>(height);
  bitmap.bit_depth = bits;
  bitmap.pixels.resize(w * h);
  for (std::size_t row = 0; row < h; ++row) {
    const std::size_t y = top_down ? row : h - 1 - row;
    const std::size_t base = offset + row * stride;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint32_t rgb = 0;
      switch (bits) {
        case 1:
        case 4:
        case 8: {
          const std::size_t bit = x * bits;
          const std::uint8_t byte = d[base + bit / 8];
          const unsigned shift = static_cast<unsigned>(8 - bits - bit % 8);
          const std::size_t index = (byte >> shift) & ((1u << bits) - 1);
          rgb = index < palette.size() ? palette[index] : 0;
          break;
        }
        case 16: {
          const std::uint16_t v = read_u16(d, base + x * 2);
          const std::uint32_t r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
          rgb = ((r * 255 / 31) << 16) | ((g * 255 / 31) << 8) | (b * 255 / 31);
          break;
        }
        case 24:
          rgb = static_cast<std::uint32_t>(d[base + x * 3]) | static_cast<std::uint32_t>(d[base + x * 3 + 1]) << 8 |
                static_cast<std::uint32_t>(d[base + x * 3 + 2]) << 16;
          break;
        default:
          rgb = read_u32(d, base + x * 4) & 0xFFFFFF;
          break;
      }
      bitmap.pixels[y * w + x] = rgb;
    }
  }
  return bitmap;
}

std::optional<Bitmap> decode_bmp_file(std::span<const std::uint8_t> d, std::string& error) {
  if (d.size() < 14 || d[0] != 'B' || d[1] != 'M') {
    error = "not a BMP file (no BM header)";
    return std::nullopt;
  }
  const std::uint32_t pixels_at = read_u32(d, 10);
  auto dib = d.subspan(14);
  // The DIB decoder finds the pixels right after the colour table; a file
  // whose pixel offset says otherwise is read from where it says.
  auto bitmap = decode_dib(dib, error);
  if (!bitmap) return bitmap;
  if (pixels_at != 0 && pixels_at >= 14 + 40 && pixels_at < d.size()) {
    const std::size_t header_size = read_u32(dib, 0);
    const std::uint16_t bits = read_u16(dib, 14);
    const std::uint32_t colours_used = read_u32(dib, 32);
    std::size_t table = bits <= 8 ? std::size_t{colours_used == 0 ? (1u << bits) : colours_used} * 4 : 0;
    if (read_u32(dib, 16) == 3 && header_size == 40) table += 12;
    if (pixels_at != 14 + header_size + table) {
      std::vector<std::uint8_t> joined(dib.begin(), dib.begin() + static_cast<std::ptrdiff_t>(header_size + table));
      joined.insert(joined.end(), d.begin() + pixels_at, d.end());
      return decode_dib(joined, error);
    }
  }
  return bitmap;
}

namespace {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  const std::string bytes = read_input_file(path, MAX_BITMAP_FILE_BYTES, "bitmap");
  return {bytes.begin(), bytes.end()};
}

}  // namespace

BitmapSet load_bitmaps_from_rc(const std::filesystem::path& script) {
  std::map<std::uint32_t, std::string> listed;
  try {
    listed = parse_resource_script(read_input_file(script, MAX_TEXT_FILE_BYTES, "resource script"), script.string());
  } catch (const HostError&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw HostError(e.what());
  }
  BitmapSet set;
  set.origin = script.string();
  for (const auto& [id, name] : listed) {
    const auto file = script.parent_path() / name;
    std::string error;
    auto bitmap = decode_bmp_file(read_file(file), error);
    if (!bitmap) throw HostError(file.string() + ": " + error);
    set.add(id, std::move(*bitmap));
  }
  return set;
}

BitmapSet find_module_bitmaps(const std::filesystem::path& module_path) {
  if (module_path.extension() == ".gau") return load_bitmaps_from_gau(module_path);
  auto gau = module_path;
  gau.replace_extension(".gau");
  if (std::filesystem::is_regular_file(gau)) return load_bitmaps_from_gau(gau);
  auto rc = module_path;
  rc.replace_extension(".rc");
  if (std::filesystem::is_regular_file(rc)) return load_bitmaps_from_rc(rc);
  throw HostError("no artwork for " + module_path.string() + ": neither " + gau.filename().string() + " nor " +
                  rc.filename().string() + " beside it");
}

BitmapSet bitmaps_from_image(const PeImage& image) {
  BitmapSet set;
  set.origin = image.label();
  for (const PeResource& resource : image.resources()) {
    if (resource.type.named || resource.type.id != RESOURCE_TYPE_BITMAP || resource.name.named) continue;
    // One picture per number: of several languages the first in the tree.
    if (set.find(resource.name.id) != nullptr) continue;
    const std::string what = "bitmap " + hex32(resource.name.id, 4);
    std::string error;
    auto bitmap = decode_dib(image.bytes_at(resource.data_rva, resource.size, what), error);
    if (!bitmap) image.fail(what + ": " + error);
    set.add(resource.name.id, std::move(*bitmap));
  }
  return set;
}

BitmapSet load_bitmaps_from_gau(const std::filesystem::path& gau) {
  return bitmaps_from_image(PeImage::read_file(gau));
}

}  // namespace panelhost
