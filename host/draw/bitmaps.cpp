#include "draw/bitmaps.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/input_file.h"
#include "runtime/panel.h"
#include "draw/resource_script.h"
#include "gau/pe_image.h"

namespace panelhost {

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

namespace {

// Threads that decode a resource script's bitmaps, at most (one per 8 bitmaps).
constexpr std::size_t DECODING_THREADS = 4;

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
  // stops it there), then decoded on a few threads at once; the first file
  // in that order that does not decode is the error.
  struct Entry {
    std::uint32_t id = 0;
    std::filesystem::path file;
    std::vector<std::uint8_t> bytes;
    std::optional<Bitmap> bitmap;
    std::string error;
  };
  std::vector<Entry> entries;
  for (const auto& [id, name] : listed) {
    Entry entry;
    entry.id = id;
    entry.file = script.parent_path() / name;
    entry.bytes = read_file(entry.file);
    entries.push_back(std::move(entry));
  }
  const auto decode = [&entries](std::size_t first, std::size_t step) {
    for (std::size_t i = first; i < entries.size(); i += step) {
      entries[i].bitmap = decode_bmp_file(entries[i].bytes, entries[i].error);
      entries[i].bytes = {};
    }
  };
  const std::size_t threads = std::min<std::size_t>(DECODING_THREADS, (entries.size() + 7) / 8);
  std::vector<std::thread> helpers;
  try {
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(decode, t, threads);
  } catch (const std::system_error&) {
    // Fewer threads than hoped: this one decodes what the missing ones would have.
    for (std::size_t t = helpers.size() + 1; t < threads; ++t) decode(t, threads);
  }
  decode(0, std::max<std::size_t>(threads, 1));
  for (std::thread& helper : helpers) helper.join();

  BitmapSet set;
  set.origin = script.string();
  for (Entry& entry : entries) {
    if (!entry.bitmap) throw HostError(entry.file.string() + ": " + entry.error);
    set.add(entry.id, std::move(*entry.bitmap));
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
