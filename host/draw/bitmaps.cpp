#include "draw/bitmaps.h"

#include <algorithm>
#include <optional>
#include <mutex>
#include <vector>

#include "runtime/input_file.h"
#include "runtime/host_error.h"
#include "draw/resource_script.h"
#include "gau/pe_image.h"

namespace panelhost {

// The stored bytes never change once added (empty when the bitmap was added
// decoded); the pixels of a stored bitmap are written once, under `decoded`.
struct BitmapSet::Entry {
  Bitmap bitmap;
  std::vector<std::uint8_t> encoded;
  bool bmp_file = false;
  std::once_flag decoded;
};

namespace {

// Decodes a stored bitmap into rows `stride` pixels apart; false when its
// bytes do not decode.
bool decode_stored(const std::vector<std::uint8_t>& encoded, bool bmp_file, std::uint32_t* out, std::size_t stride) {
  std::string error;
  return bmp_file ? decode_bmp_file_into(encoded, out, stride, error) : decode_dib_into(encoded, out, stride, error);
}

}  // namespace

BitmapSet::BitmapSet() = default;
BitmapSet::~BitmapSet() = default;
BitmapSet::BitmapSet(BitmapSet&&) noexcept = default;
BitmapSet& BitmapSet::operator=(BitmapSet&&) noexcept = default;

const Bitmap* BitmapSet::find(std::uint32_t id) const {
  auto it = bitmaps_.find(id);
  if (it == bitmaps_.end()) return nullptr;
  Entry& entry = *it->second;
  std::call_once(entry.decoded, [&entry] {
    if (entry.encoded.empty()) return;
    const auto width = static_cast<std::size_t>(entry.bitmap.width);
    entry.bitmap.pixels.resize(width * static_cast<std::size_t>(entry.bitmap.height));
    // Checked when added, so it decodes; were it not to, it shows as
    // transparent black rather than as pixels half written.
    if (!decode_stored(entry.encoded, entry.bmp_file, entry.bitmap.pixels.data(), width))
      std::fill(entry.bitmap.pixels.begin(), entry.bitmap.pixels.end(), 0);
  });
  return &entry.bitmap;
}

bool BitmapSet::pixels_into(std::uint32_t id, std::uint32_t* out, std::size_t stride) const {
  auto it = bitmaps_.find(id);
  if (it == bitmaps_.end()) return false;
  const Entry& entry = *it->second;
  const auto width = static_cast<std::size_t>(entry.bitmap.width);
  const auto height = static_cast<std::size_t>(entry.bitmap.height);
  if (entry.encoded.empty()) {
    for (std::size_t y = 0; y < height; ++y) {
      std::copy_n(entry.bitmap.pixels.data() + y * width, width, out + y * stride);
    }
    return true;
  }
  if (!decode_stored(entry.encoded, entry.bmp_file, out, stride)) {
    for (std::size_t y = 0; y < height; ++y) std::fill_n(out + y * stride, width, 0u);
  }
  return true;
}

std::optional<std::pair<int, int>> BitmapSet::size(std::uint32_t id) const {
  auto it = bitmaps_.find(id);
  if (it == bitmaps_.end()) return std::nullopt;
  return std::make_pair(it->second->bitmap.width, it->second->bitmap.height);
}

void BitmapSet::add(std::uint32_t id, Bitmap bitmap) {
  auto entry = std::make_unique<Entry>();
  entry->bitmap = std::move(bitmap);
  bitmaps_[id] = std::move(entry);
}

void BitmapSet::add_encoded(std::uint32_t id, const Bitmap& header, std::vector<std::uint8_t> encoded, bool bmp_file) {
  auto entry = std::make_unique<Entry>();
  entry->bitmap.width = header.width;
  entry->bitmap.height = header.height;
  entry->bitmap.bit_depth = header.bit_depth;
  entry->bitmap.run_length = header.run_length;
  entry->encoded = std::move(encoded);
  entry->bmp_file = bmp_file;
  bitmaps_[id] = std::move(entry);
}

std::vector<std::uint32_t> BitmapSet::ids() const {
  std::vector<std::uint32_t> out;
  for (const auto& [id, bitmap] : bitmaps_) out.push_back(id);
  return out;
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
  // Every file read first, in the script's order (a file that cannot be read
  // stops it there), then each checked in that order; the first that does not
  // decode is the error. Their pixels are decoded when first drawn.
  struct Entry {
    std::uint32_t id = 0;
    std::filesystem::path file;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Entry> entries;
  for (const auto& [id, name] : listed) {
    Entry entry;
    entry.id = id;
    entry.file = script.parent_path() / name;
    entry.bytes = read_file(entry.file);
    entries.push_back(std::move(entry));
  }
  BitmapSet set;
  set.origin = script.string();
  for (Entry& entry : entries) {
    std::string error;
    const auto header = check_bmp_file(entry.bytes, error);
    if (!header) throw HostError(entry.file.string() + ": " + error);
    set.add_encoded(entry.id, *header, std::move(entry.bytes), true);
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
    if (set.size(resource.name.id)) continue;
    const std::string what = "bitmap " + hex32(resource.name.id, 4);
    std::string error;
    const auto data = image.bytes_at(resource.data_rva, resource.size, what);
    const auto header = check_dib(data, error);
    if (!header) image.fail(what + ": " + error);
    set.add_encoded(resource.name.id, *header, {data.begin(), data.end()}, false);
  }
  return set;
}

BitmapSet load_bitmaps_from_gau(const std::filesystem::path& gau) {
  return bitmaps_from_image(PeImage::read_file(gau));
}

}  // namespace panelhost
